// Rich panel texts: a Markdown article and an HTML article, with images served from loopback (one that loads and
// one that fails, to show the error box and its Retry button).

#include "gallery.h"

#include "http_server/http_server.h"
#include "richtext/rich_html_view.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace korvel::gallery {
namespace {

// Draws the picture in memory, so the page needs no image file. The circle sits at the centre of
// the 960 by 420 image, and the line from 400 to 560 stays inside its span of 360 to 600.
QByteArray samplePng()
{
    QImage image(960, 420, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(0xFF3B2F8F));
    g.setColorAt(1, QColor(0xFF3FC1C9));
    // A new QImage holds undefined pixels; the gradient has to cover the whole rectangle.
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 6));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QPoint(480, 210), 120, 120);
    p.drawLine(400, 210, 560, 210);
    // The painter would otherwise stay active on the image until the function returns, that is,
    // also while the image is being saved.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, which therefore holds the whole PNG once
    // save() is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QWidget* richPage(PageContext& ctx, const QString& text)
{
    // Owns all the objects created below, so client, cache, view and server last as long as the
    // page.
    auto* page = new QWidget;
    auto* http = new panel::HttpClient(Clock::system(), page);
    auto* cache = new richtext::ImageCache(*http, {}, page);
    auto* view = new richtext::RichHtmlView(*cache, QStringLiteral("Mozilla/5.0 (Korvel gallery)"), page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Port 0 leaves the choice of a free port to the system. The address is known only once the
    // server exists, which is why the articles carry $ORIGIN instead of a fixed one.
    auto* server = new standin::HttpServer(Clock::system(), 0, page);
    const QByteArray png = samplePng();
    // The handler keeps its own copy of the bytes, since requests arrive after this function has
    // returned.
    server->handle(QStringLiteral("/guide.png"),
                   [png](const auto&) { return standin::HttpReply::text(png, 200, "image/png"); });
    server->handle(QStringLiteral("/missing.png"), [](const auto&) { return standin::HttpReply::text("", 404); });
    view->document()->setDocumentMargin(16);
    // Comes after both handlers are registered, so no image request can find its path unanswered.
    // The replacement works on a copy and changes each $ORIGIN in the text.
    view->setContent(QString(text).replace(QStringLiteral("$ORIGIN"), server->origin()));
    const QString ok = server->url(QStringLiteral("/guide.png"));
    const QString bad = server->url(QStringLiteral("/missing.png"));
    // Ready only when one image has loaded and the other has failed; waiting for both to load
    // would never end, as the second is answered with 404. Each check also requests a repaint.
    ctx.waitFor([view, ok, bad] {
        view->viewport()->update();
        return view->imageState(ok) == richtext::RichHtmlView::ImageState::loaded
               && view->imageState(bad) == richtext::RichHtmlView::ImageState::failed;
    });
    return page;
}

// richPage waits for both images, so an article given to it has to contain guide.png and
// missing.png. The raw string ends at the first closing parenthesis followed by a double quote, so
// the text must not contain that pair.
const char* kMarkdown = R"(# Getting started

Korvel connects in **two steps**: sign in, then press *Connect*. Read the [full guide](https://example.com/guide).

![Connection guide]($ORIGIN/guide.png)

## Plans

| Plan | Traffic | Price |
|---|--:|--:|
| Monthly | 200 GB | 9.90 |
| Yearly | 3 TB | 99.00 |

1. Open **Plans**
2. Choose a period
3. Pay with a method you like

> Traffic resets on the first day of each month.

```yaml
mixed-port: 7890
mode: rule
```

![Network diagram]($ORIGIN/missing.png)

<script>alert('never runs')</script>
)";

// A full HTML document that also has a Markdown heading inside a div, so both notations meet in
// one text.
const char* kHtml = R"(<!DOCTYPE html><html><head><title>FAQ</title><style>body{color:red}</style></head>
<body><div class="custom-html-style">
## Frequently asked questions
<div class="info-box"><p><b>Tip:</b> keep the client updated for the best speed.</p></div>
<div class="faq-item"><div class="faq-question">Why can I not connect?</div>
<div class="faq-answer">Check that your subscription has not expired, then update it on the Profiles page.</div></div>
<div class="oneclick-block"><a href="https://example.com/import"><button>Import subscription</button></a></div>
<p>Need more help? <a href="mailto:support@example.com">Write to support</a>.</p>
<img src="$ORIGIN/guide.png" class="tutorial-image">
<hr>
<p class="step-text">If the picture below does not load, press Retry.</p>
<img src="$ORIGIN/missing.png" alt="Step 2: the settings screen">
</div></body></html>)";

KORVEL_GALLERY_PAGE("rich-markdown", "Rich content: Markdown article",
                    [](PageContext& ctx) { return richPage(ctx, QString::fromUtf8(kMarkdown)); });
KORVEL_GALLERY_PAGE("rich-html", "Rich content: HTML article",
                    [](PageContext& ctx) { return richPage(ctx, QString::fromUtf8(kHtml)); });

} // namespace
} // namespace korvel::gallery
