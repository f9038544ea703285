#include "gallery.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace korvel::gallery {

namespace {

int failures = 0;

constexpr int kWaitCeilingMs = 4000;

std::map<QString, Page>& registry()
{
    static std::map<QString, Page> pages;
    return pages;
}

struct Shot {
    bool dark;
    QSize size;

    QString theme() const { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    QString sizeText() const { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }
};

const QList<Shot> kShots = {{false, {420, 720}}, {false, {1280, 800}}, {true, {420, 720}}, {true, {1280, 800}}};

void turnLoop(int realMs)
{
    QDeadlineTimer deadline(realMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool animating(const QWidget& window)
{
    const auto animations = window.findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// Entry animations and late layouts: the picture once no animation of the page runs and it has stayed the same for
// kSettleFrames frames in a row, at the latest after kSettleCeilingMs (a page that moves for ever, a spinner say).
QImage settledPicture(QWidget& window)
{
    constexpr int kFrameMs = 20;
    constexpr int kSettleFrames = 3;
    constexpr int kSettleCeilingMs = 400;
    QImage picture = window.grab().toImage();
    QDeadlineTimer ceiling(kSettleCeilingMs);
    int unchanged = 0;
    while ((unchanged < kSettleFrames || animating(window)) && !ceiling.hasExpired()) {
        turnLoop(kFrameMs);
        QImage next = window.grab().toImage();
        unchanged = next == picture ? unchanged + 1 : 0;
        picture = std::move(next);
    }
    return picture;
}

bool allHold(const PageContext& context)
{
    return std::all_of(context.conditions().begin(), context.conditions().end(), [](const auto& c) { return c(); });
}

QImage errorPicture(const QSize& size, const QString& page, const QString& error)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFFB3261E));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(24, 24, -24, -24), Qt::TextWordWrap,
                     QStringLiteral("The page \"%1\" failed to build:\n\n%2").arg(page, error));
    return image;
}

QImage shoot(const Page& page, const Shot& shot)
{
    ui::ThemeSettings settings = ui::Theme::app().settings();
    settings.dark = shot.dark;
    ui::Theme::app().apply(settings);

    PageContext context(shot.dark, shot.size);
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(page.title);
    window->setFixedSize(shot.size);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        QWidget* content = page.factory(context);
        if (content) {
            layout->addWidget(content);
        }
        window->show();
        QCoreApplication::processEvents();
        for (const auto& step : context.afterShowSteps()) {
            step();
        }
        QDeadlineTimer deadline(kWaitCeilingMs);
        while (!allHold(context) && !deadline.hasExpired()) {
            turnLoop(20);
        }
        if (!allHold(context)) {
            std::fprintf(stderr, "gallery: %s (%s, %s) did not settle in time\n", qPrintable(page.name),
                         qPrintable(shot.theme()), qPrintable(shot.sizeText()));
        }
        return settledPicture(*window);
    } catch (const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "gallery: %s failed: %s\n", qPrintable(page.name), e.what());
        return errorPicture(shot.size, page.name, QString::fromUtf8(e.what()));
    }
}

QString fileName(const Page& page, const Shot& shot)
{
    return QStringLiteral("%1-%2-%3.png").arg(page.name, shot.theme(), shot.sizeText());
}

void writeIndex(const QString& outDir, const QList<Page>& shown)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Korvel screen gallery</title>\n"
        "<style>body{font-family:sans-serif;background:#1c1b1f;color:#e6e1e5;margin:24px}"
        "h2{margin-top:40px}figure{display:inline-block;margin:0 16px 16px 0;vertical-align:top}"
        "img{border:1px solid #49454f;max-height:420px}figcaption{font-size:12px;opacity:.7}</style></head><body>\n"
        "<h1>Korvel screen gallery</h1>\n");
    for (const Page& page : shown) {
        html += QStringLiteral("<h2 id=\"%1\">%2 <small>(%1)</small></h2>\n")
                    .arg(page.name.toHtmlEscaped(), page.title.toHtmlEscaped());
        for (const Shot& shot : kShots) {
            const QString file = fileName(page, shot).toHtmlEscaped();
            html += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" alt=\"%1\"></a><figcaption>%2, %3"
                                   "</figcaption></figure>\n")
                        .arg(file, shot.theme(), shot.sizeText());
        }
    }
    html += QStringLiteral("</body></html>\n");
    QFile index(QDir(outDir).filePath(QStringLiteral("index.html")));
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        index.write(html.toUtf8());
    }
}

} // namespace

bool registerPage(const QString& name, const QString& title, PageFactory factory)
{
    registry().insert_or_assign(name, Page{name, title, std::move(factory)});
    return true;
}

QList<Page> pages()
{
    QList<Page> list;
    for (const auto& [name, page] : registry()) {
        list.append(page);
    }
    return list;
}

int failedPictures() { return failures; }

int renderGallery(const QString& outDir, const QString& filter)
{
    failures = 0;
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "gallery: cannot create %s\n", qPrintable(outDir));
        return 0;
    }
    const ui::ThemeSettings original = ui::Theme::app().settings();
    QList<Page> shown;
    int written = 0;
    for (const Page& page : pages()) {
        if (!filter.isEmpty() && !page.name.contains(filter)) {
            continue;
        }
        shown.append(page);
        for (const Shot& shot : kShots) {
            const QString path = QDir(outDir).filePath(fileName(page, shot));
            if (shoot(page, shot).save(path, "PNG")) {
                ++written;
            } else {
                std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
            }
        }
    }
    ui::Theme::app().apply(original);
    writeIndex(outDir, shown);
    return written;
}

} // namespace korvel::gallery
