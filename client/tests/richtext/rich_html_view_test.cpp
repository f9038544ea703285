/*
 * Runs the rich text view, its image cache and the HTTP client against a local server, with real
 * painting and mouse clicks. Content goes in through setContent, the view asks the cache for its
 * pictures, and the cache fetches, decodes and reports a state that the tests poll while
 * repainting. Helper functions for addresses, headers and decode widths are tested alone first.
 * Later tests read the laid-out document or the painted pixels, so the view has to be shown at a
 * known size. The last fixture drives the cache without a view to check its limits and failures.
 */
#include "richtext/panel_file_trap.h"
#include "richtext/rich_html_image.h"
#include "richtext/rich_html_view.h"

#include "http_server/http_server.h"
#include "support/event_wait.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>

namespace korvel::richtext {
namespace {

using standin::HttpReply;
using standin::HttpServer;

// Encodes a picture of one colour in memory, so that the tests need no image files and can pick
// the pixel size each case depends on.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

HttpReply pngReply(int width = 80, int height = 40) { return HttpReply::text(png(width, height), 200, "image/png"); }

TEST(RichHtmlImage, NormalisesAddresses)
{
    // Outer blanks go, an address that starts with two slashes gets https, and entities are
    // decoded one kind after another. In the last row "&amp;quot;" first becomes "&quot;" and then
    // a quotation mark, so changing the order of the replacements changes the result.
    const struct {
        const char* src;
        const char* url;
    } cases[] = {
        {"  ", ""},
        {" //cdn.example.com/a.png ", "https://cdn.example.com/a.png"},
        {"https://h/a.png?x=1&amp;y=2", "https://h/a.png?x=1&y=2"},
        {"https:&#47;&#47;h&#47;a.png", "https://h/a.png"},
        {"https://h/a.png?n=&quot;q&quot;", "https://h/a.png?n=\"q\""},
        {"https://h/a.png?x=&amp;quot;", "https://h/a.png?x=\""}, // decoded in order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(normalizeRichHtmlImageUrl(QString::fromUtf8(c.src)), QString::fromUtf8(c.url));
    }
}

TEST(RichHtmlImage, AsksLikeABrowser)
{
    // The Referer keeps scheme and host but neither port nor path, so port 8443 is gone from it.
    // An address without a host has nothing to build it from and gets no such header.
    const auto headers = httpHeadersForRichHtmlImage(QUrl(QStringLiteral("https://cdn.example.com:8443/p/a.png")),
                                                     QStringLiteral("Agent/1"));
    EXPECT_EQ(headers.value("User-Agent"), QByteArray("Agent/1"));
    EXPECT_EQ(headers.value("Accept"), QByteArray("image/avif,image/webp,image/apng,image/*,*/*;q=0.8"));
    EXPECT_EQ(headers.value("Referer"), QByteArray("https://cdn.example.com/"));
    EXPECT_FALSE(httpHeadersForRichHtmlImage(QUrl(QStringLiteral("a.png")), QStringLiteral("A")).contains("Referer"));
}

TEST(RichHtmlImage, DecodeWidthIsBoundedByTheScreen)
{
    // The width in view units times the pixel ratio, held between 1 and 4096: 300 at 1.5 gives
    // 450, 0 gives 1, and 3000 at 2.0 would be 6000 and gives 4096. Decoding shrinks in
    // proportion, 800x400 to 300x150, but does not enlarge, and bytes that are no image give a
    // null image.
    EXPECT_EQ(imageDecodeWidth(300, 1.5), 450);
    EXPECT_EQ(imageDecodeWidth(300.4, 1.0), 300);
    EXPECT_EQ(imageDecodeWidth(0, 2.0), 1);
    EXPECT_EQ(imageDecodeWidth(3000, 2.0), 4096);
    EXPECT_EQ(decodeImage(png(800, 400), 300).size(), QSize(300, 150));
    EXPECT_EQ(decodeImage(png(100, 50), 300).size(), QSize(100, 50));
    EXPECT_TRUE(decodeImage("no image", 300).isNull());
}

// A view that shows what it would load for a resource name.
class OpenView : public RichHtmlView {
public:
    using RichHtmlView::loadResource;
    using RichHtmlView::RichHtmlView;
};

// The declaration order matters: the cache is built on the client and the view on the cache, and
// members are destroyed in reverse, so each one outlives its user.
class RichHtmlViewTest : public ::testing::Test {
protected:
    HttpServer server;
    panel::HttpClient http;
    ImageCache cache{http};
    OpenView view{cache, QStringLiteral("KorvelTest/1.0")};

    void SetUp() override
    {
        // At this width the text takes the whole view, without the side margins of a wide one; the
        // width also enters the decode width and so the cache key.
        view.resize(420, 720);
        view.show();
    }

    // The address is escaped for the attribute but the alt text is inserted as it is, so callers
    // must pass one without quotation marks or markup. Both values go in through a single arg
    // call, which replaces them in one pass and does not read a percent sequence in the address as
    // a further place.
    QString img(const QString& path, const QString& alt = {}) const
    {
        return QStringLiteral("<p>Intro</p><img src=\"%1\"%2>")
            .arg(server.url(path).toHtmlEscaped(), alt.isEmpty() ? QString() : QStringLiteral(" alt=\"%1\"").arg(alt));
    }

    // Repaints on every poll, so that the view gets to ask for its pictures and take up finished
    // ones. The source may be given as the HTML writes it: the loading test passes it with "&amp;"
    // still encoded.
    bool waitState(const QString& src, RichHtmlView::ImageState state)
    {
        return testing::waitUntil([&] {
            view.viewport()->repaint();
            return view.imageState(src) == state;
        });
    }
};

TEST_F(RichHtmlViewTest, LoadsImagesThroughTheCacheWithBrowserHeaders)
{
    server.handle(QStringLiteral("/a.png"), [](const auto&) { return pngReply(2000, 1000); });
    // The entity must be decoded before the request goes out; otherwise the server would see a
    // parameter named "amp;y" and the check on "y" below would fail. The picture is far wider than
    // the view, which forces a reduced decode.
    const QString src = server.url(QStringLiteral("/a.png")) + QStringLiteral("?x=1&amp;y=2");
    view.setContent(QStringLiteral("<p>Intro</p><div><img src=\"%1\"></div>").arg(src));
    ASSERT_TRUE(waitState(src, RichHtmlView::ImageState::loaded));

    // The wait above may have repainted many times, yet there is one request: a picture that is
    // loading is not asked for again.
    ASSERT_EQ(server.countTo(QStringLiteral("/a.png")), 1);
    const auto request = server.requestsTo(QStringLiteral("/a.png")).first();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("y")), QStringLiteral("2"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("KorvelTest/1.0"));
    EXPECT_EQ(request.header("Accept"), QByteArray("image/avif,image/webp,image/apng,image/*,*/*;q=0.8"));
    EXPECT_EQ(request.header("Referer"), QByteArray("http://127.0.0.1/"));
    // Decoded no wider than the view shows it.
    const auto held = cache.image(imageCacheKey(
        normalizeRichHtmlImageUrl(src), 0, imageDecodeWidth(view.document()->textWidth(), view.devicePixelRatioF())));
    ASSERT_TRUE(held.has_value());
    EXPECT_LE(held->width(), qRound(view.viewport()->width() * view.devicePixelRatioF()));

    // Another view of the same address at the same width takes it from the cache.
    OpenView second(cache, QStringLiteral("KorvelTest/1.0"));
    // The size has to match the first view: another text width would make another key, and with it
    // a second request.
    second.resize(view.size());
    second.show();
    second.setContent(QStringLiteral("<img src=\"%1\">").arg(src));
    second.viewport()->repaint();
    // Checked without waiting for any reply, since the first paint already finds the picture in
    // the cache.
    EXPECT_EQ(second.imageState(src), RichHtmlView::ImageState::loaded);
    EXPECT_EQ(server.countTo(QStringLiteral("/a.png")), 1);
}

TEST_F(RichHtmlViewTest, AFailedImageShowsItsAltTextAndRetryLoadsItAgain)
{
    // Replies queued for one path are served in turn: the first request gets the 404, the retry
    // gets the picture.
    server.enqueue(QStringLiteral("/b.png"), HttpReply::text("gone", 404));
    server.enqueue(QStringLiteral("/b.png"), pngReply());
    const QString src = server.url(QStringLiteral("/b.png"));
    view.setContent(img(QStringLiteral("/b.png"), QStringLiteral("Step one")));
    ASSERT_TRUE(waitState(src, RichHtmlView::ImageState::failed));
    // The rectangle is in viewport coordinates, the same ones the click below uses. It must not be
    // empty, or the click would land on no button.
    const QRect retry = view.retryButtonRect(src);
    ASSERT_FALSE(retry.isEmpty());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, retry.center());
    // The retry is counted as the click is handled, before its reply can have arrived, so this
    // needs no wait.
    EXPECT_EQ(view.retryCount(src), 1);
    ASSERT_TRUE(waitState(src, RichHtmlView::ImageState::loaded));
    EXPECT_EQ(server.countTo(QStringLiteral("/b.png")), 2);
}

TEST_F(RichHtmlViewTest, ReadsNoLocalFileAndFetchesOnlyWebImages)
{
    QTemporaryDir dir;
    // The file is a real, readable picture, and its folder becomes a search path below. A failed
    // state therefore shows that the view refused it, not that there was nothing to find.
    QFile secret(dir.filePath(QStringLiteral("secret.png")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(png(10, 10));
    secret.close();
    view.setSearchPaths({dir.path()});

    const QString fileSrc = QUrl::fromLocalFile(secret.fileName()).toString();
    view.setContent(QStringLiteral("<p>x</p><img src=\"%1\"><img src=\"secret.png\"><img src=\" \">"
                                   "<p style=\"background-image: url(secret.png)\">y</p>")
                        .arg(fileSrc));
    ASSERT_TRUE(waitState(fileSrc, RichHtmlView::ImageState::failed));
    ASSERT_TRUE(waitState(QStringLiteral("secret.png"), RichHtmlView::ImageState::failed));
    // A blank source normalises to an empty address, so there is nothing to load and no state is
    // kept, in contrast to the refused ones, which count as failed.
    EXPECT_EQ(view.imageState(QStringLiteral(" ")), RichHtmlView::ImageState::none);
    for (const QUrl& name : {QUrl(fileSrc), QUrl(QStringLiteral("secret.png")), QUrl(QStringLiteral("x.css"))}) {
        for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::StyleSheetResource),
                         int(QTextDocument::HtmlResource)}) {
            // Asks the view directly, as the document would. An existing file given by full
            // address, the same file by relative name and a missing style sheet must answer alike
            // for every resource type, so the answer does not reveal whether a file exists.
            EXPECT_EQ(view.loadResource(type, name), SealedTextBrowser::emptyResource(type))
                << name.toString().toStdString();
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// Every view of panel content in this library, shown a text that names local files, a share and another machine
// wherever HTML can name a resource: it opens none of them and answers every resource empty.
TEST(PanelContentViews, OpenNoFileTheTextNames)
{
    panel::HttpClient http;
    ImageCache cache{http};
    using Show = std::function<std::unique_ptr<QTextBrowser>(const test::PanelFileTrap&)>;
    // Each row is a factory that builds its view, points the trap at it and only then sets the
    // text, because a document can ask for style sheets while it is still parsing. A new view
    // class for panel content belongs in this table.
    const struct {
        const char* name;
        Show show;
    } views[] = {
        {"sealed text browser",
         [](const test::PanelFileTrap& trap) {
             auto view = std::make_unique<SealedTextBrowser>();
             trap.pointAt(*view);
             view->setHtml(trap.html());
             return std::unique_ptr<QTextBrowser>(std::move(view));
         }},
        {"rich HTML view",
         [&cache](const test::PanelFileTrap& trap) {
             auto view = std::make_unique<RichHtmlView>(cache, QStringLiteral("KorvelTest/1.0"));
             trap.pointAt(*view);
             view->setContent(trap.html());
             return std::unique_ptr<QTextBrowser>(std::move(view));
         }},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        // A fresh trap for each view keeps one view's loads from being charged to the next. It is
        // declared before the view, so it is still there when the view is destroyed.
        test::PanelFileTrap trap;
        const std::unique_ptr<QTextBrowser> shown = view.show(trap);
        // Size and visibility bring on layout, where pictures are asked for that parsing alone may
        // leave untouched.
        shown->resize(420, 720);
        shown->show();
        trap.expectNothingLoaded(*shown);
    }
}

TEST_F(RichHtmlViewTest, LinksAreReportedNotFollowed)
{
    view.setContent(QStringLiteral("<p><a href=\"https://example.com/article\">Read the article here</a></p>"));
    QSignalSpy tapped(&view, &RichHtmlView::linkTapped);
    QTextCursor cursor(view.document());
    // Position 3 lies inside the first word of the link, so the centre of the cursor's rectangle
    // is a point on the link itself and not at its edge.
    cursor.setPosition(3);
    const QPoint at = view.cursorRect(cursor).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first().first().toUrl(), QUrl(QStringLiteral("https://example.com/article")));
    // A text browser that followed the link would have set its source and replaced the text; both
    // must be as before the click.
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Read the article")));
}

TEST_F(RichHtmlViewTest, AWideViewKeepsItsTextInACentredColumnOfReadingWidth)
{
    view.setContent(QStringLiteral("<p>A line of text.</p>"));
    // Narrower than the measure: the text takes the whole view.
    EXPECT_EQ(view.viewport()->geometry().left(), 0);
    // The column is as wide as the view up to the reading measure and no wider. The sizes go up
    // and then down, so margins have to be worked out anew on each resize rather than just grow.
    for (const int width : {1280, 1920, 800}) {
        SCOPED_TRACE(width);
        view.resize(width, 720);
        QCoreApplication::processEvents();
        const QRect shown = view.viewport()->geometry();
        EXPECT_EQ(shown.width(), std::min(width, RichHtmlView::kReadingMeasure));
        // QRect::right() is left plus width minus one, hence the extra 1 in the space on the
        // right. An odd remainder cannot be halved: 559 free pixels split into 279 and 280, which
        // the tolerance of 1 allows.
        EXPECT_NEAR(shown.left(), width - shown.right() - 1, 1) << "centred";
    }
    // Back below the measure, the margins of the wide layout must be gone again.
    view.resize(420, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.viewport()->geometry().left(), 0);
}

TEST_F(RichHtmlViewTest, ScriptsInMarkdownNeverReachTheDocument)
{
    view.setContent(QStringLiteral("# Title\n\n<script>document.title='x'</script>\n\nText **bold**"));
    // Both forms are checked, since plain text alone would miss a script element the document
    // holds without showing it.
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("document.title")));
    EXPECT_FALSE(view.fragment().contains(QStringLiteral("<script")));
}

// Walks the frame tree level by level from the root frame. A table is itself a frame, so its
// children are queued as well and nested tables are found, after the outer ones.
QList<QTextTable*> tables(QTextDocument* document)
{
    QList<QTextTable*> found;
    QList<QTextFrame*> frames = {document->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            found << table;
        }
        frames << frame->childFrames();
    }
    return found;
}

// The document positions of the object characters (pictures and buttons), with their image names.
QList<std::pair<int, QString>> objects(QTextDocument* document)
{
    QList<std::pair<int, QString>> found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Steps through runs of equal format, not single characters: two identical pictures side
        // by side would share a run and be reported once.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                found.append({it.fragment().position(), it.fragment().charFormat().toImageFormat().name()});
            }
        }
    }
    return found;
}

TEST_F(RichHtmlViewTest, BoxesAreWholeBlocksOfOneOpaqueColourAndButtonsFitTheirLabels)
{
    const material::Scheme& scheme = ui::Theme::of(&view).scheme();
    view.setContent(QStringLiteral(
        "<div class=\"info-box\"><p><strong>Tip:</strong> keep it updated.</p><p>Second line.</p></div>"
        "<div class=\"oneclick-block\"><a href=\"https://example.com/i\"><button>Import</button></a></div>"
        "<p>Or <button onclick=\"x()\">Press</button></p>"
        "<table><tr><th>Plan</th></tr><tr><td>Monthly</td></tr></table>"));
    const QList<QTextTable*> found = tables(view.document());
    // Boxes are laid out as tables of one cell, so their fill is the background of cell (0, 0),
    // and the box, the banner and the real table are all found by the same walk.
    const auto cellColour = [](QTextTable* table) { return table->cellAt(0, 0).format().background().color(); };
    // The box, the one-click block, the table.
    ASSERT_EQ(found.size(), 3);
    for (QTextTable* table : found) {
        EXPECT_EQ(cellColour(table).alpha(), 255) << "a translucent fill doubles where a paragraph lies on the cell";
    }
    EXPECT_FALSE(view.toHtml().contains(QStringLiteral("onclick")));
    // Bold text is not link-coloured.
    const QTextCursor tip = view.document()->find(QStringLiteral("Tip"));
    ASSERT_FALSE(tip.isNull());
    EXPECT_EQ(tip.charFormat().foreground().color(), QColor::fromRgba(scheme.onSurface));

    // Each button is an object as wide as its label and its padding, far narrower than the text; the linked one
    // reports its link when pressed.
    const auto buttons = objects(view.document());
    ASSERT_EQ(buttons.size(), 2);
    QSignalSpy tapped(&view, &RichHtmlView::linkTapped);
    for (const auto& [position, name] : buttons) {
        // The object's name carries the button's label; an ordinary picture's name would give no
        // label, and the assertion would stop here.
        const std::optional<QString> label = buttonObjectLabel(name);
        ASSERT_TRUE(label.has_value()) << name.toStdString();
        SCOPED_TRACE(label->toStdString());
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        const QRect before = view.cursorRect(cursor);
        // One step past the object, the cursor's horizontal distance from its earlier place is the
        // object's width. A cursor's character format is that of the character before it, so from
        // here charFormat() describes the button, which the anchor check below relies on.
        cursor.setPosition(position + 1);
        const int width = view.cursorRect(cursor).x() - before.x();
        // At least 40 beyond the text for the padding, and under a third of the viewport, so at
        // most 140 in a view 420 wide: a button stretched to the full line would fail.
        EXPECT_GE(width, view.fontMetrics().horizontalAdvance(*label) + 40);
        EXPECT_LT(width, view.viewport()->width() / 3);
        EXPECT_EQ(cursor.charFormat().isAnchor(), *label == QLatin1String("Import"));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, before.topLeft() + QPoint(width / 2, 20));
    }
    // Both buttons were clicked but one signal came: the button outside a link has no address to
    // report.
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first().first().toUrl(), QUrl(QStringLiteral("https://example.com/i")));
}

TEST_F(RichHtmlViewTest, TheOneClickBannerIsOneRoundedCardInsideItsEdge)
{
    view.setContent(QStringLiteral("<p>Before</p><div class=\"oneclick-block\"><p>Import it</p></div><p>After</p>"));
    QCoreApplication::processEvents();
    // A grab has device pixels, so it is scaled back to the viewport's size and the coordinates
    // below hold at any pixel ratio. The default scaling picks pixels without blending, which
    // keeps the colours exact enough to compare.
    const QImage shot = view.viewport()->grab().toImage().scaled(view.viewport()->size());
    const material::Scheme& scheme = ui::Theme::of(&view).scheme();
    const QRgb fill = QColor::fromRgba(oneClickLook(scheme).fill).rgb();
    const QRgb page = QColor::fromRgba(scheme.surface).rgb();
    const auto at = [&](QPoint point) { return QColor(shot.pixel(point)).rgb(); };
    // Where the banner's fill shows.
    QRect filled;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Only exact matches count. The union starts from a null rectangle and ends as the
            // bounding box of the fill, and text drawn over the banner leaves gaps that do not
            // shrink it.
            if (at(QPoint(x, y)) == fill) {
                filled |= QRect(x, y, 1, 1);
            }
        }
    }
    // Rules out a few stray pixels of the same colour, for which the corner checks below would
    // mean nothing.
    ASSERT_GT(filled.width(), 200);
    ASSERT_GT(filled.height(), 30);
    // Rounded: the corners of that area show the page (a square cell would fill them); its sides are the fill,
    // inside an edge that is neither the fill nor the page.
    EXPECT_EQ(at(filled.topLeft()), page);
    EXPECT_EQ(at(filled.bottomRight()), page);
    EXPECT_EQ(at(QPoint(filled.left(), filled.center().y())), fill);
    const QRgb edge = at(QPoint(filled.left() - 1, filled.center().y()));
    EXPECT_NE(edge, fill);
    EXPECT_NE(edge, page);
}

TEST_F(RichHtmlViewTest, APictureStandsInABlockOfItsOwnWithNoBandBelow)
{
    // The picture is narrower than the view, so it is shown at its own height of 100, on which the
    // block height below is based.
    server.handle(QStringLiteral("/p.png"), [](const auto&) { return pngReply(200, 100); });
    const QString src = server.url(QStringLiteral("/p.png"));
    struct Case {
        const char* name;
        QString content;
        QStringList texts; // each in a block of its own
        // How many blocks of the document belong to a list; a picture moved to its own block must
        // not add one.
        int listItems;
    };
    const Case cases[] = {
        {"after a paragraph", QStringLiteral("<p>Intro text</p><img src=\"%1\">"), {QStringLiteral("Intro text")}, 0},
        {"inside a paragraph",
         QStringLiteral("<p>Before <img src=\"%1\"> after</p>"),
         {QStringLiteral("Before"), QStringLiteral("after")},
         0},
        {"a Markdown picture",
         QStringLiteral("Read this:\n\n![Guide](%1)\n\nThen **connect**."),
         {QStringLiteral("Read this:"), QStringLiteral("Then connect.")},
         0},
        {"in a list item",
         QStringLiteral("<ul><li>One <img src=\"%1\"></li><li>Two</li></ul>"),
         {QStringLiteral("One"), QStringLiteral("Two")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setContent(c.content.arg(src));
        ASSERT_TRUE(waitState(src, RichHtmlView::ImageState::loaded));
        const auto pictures = objects(view.document());
        ASSERT_EQ(pictures.size(), 1);
        // Whatever stood around the picture in its paragraph has to be split off, leaving the
        // object character alone in its block.
        const QTextBlock own = view.document()->findBlock(pictures.first().first);
        EXPECT_EQ(own.text().trimmed(), QString(QChar::ObjectReplacementCharacter));
        // The block's lines are as tall as the picture with its margins (8 above and below), at most with the
        // font's descent below, not a line height times it.
        const double height = view.document()->documentLayout()->blockBoundingRect(own).height();
        EXPECT_GE(height, 100 + 2 * 8);
        EXPECT_LE(height, 100 + 2 * 8 + view.fontMetrics().descent());
        for (const QString& text : c.texts) {
            // Finding the text is not enough: its block must hold that text and nothing else, so
            // "Before" and "after" may not share a block with each other or with the picture.
            EXPECT_EQ(view.document()->find(text).block().text().trimmed(), text);
        }
        int items = 0;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            items += block.textList() ? 1 : 0;
        }
        EXPECT_EQ(items, c.listItems) << "a picture in an item is no item of its own";
    }
}

TEST_F(RichHtmlViewTest, BodyLinesAreSpacedByTheLineHeightNotDoubled)
{
    // Thirty repeats are enough to wrap into three lines or more at this width, which the
    // assertion below makes sure of.
    view.setContent(QStringLiteral("<p>%1</p>").arg(QStringLiteral("words and more words ").repeated(30)));
    const QTextBlock block = view.document()->begin();
    ASSERT_GE(block.layout()->lineCount(), 3);
    // Measured between the second and third lines, so nothing particular to the first line enters.
    // A line height applied twice would show here: a factor of 1.5, for instance, would space the
    // lines by 2.25 font sizes.
    const double step = block.layout()->lineAt(2).y() - block.layout()->lineAt(1).y();
    EXPECT_NEAR(step, kBodyFontSize * kBodyLineHeight, 1);
}

TEST_F(RichHtmlViewTest, AnOpeningHeadingThatRepeatsThePageTitleIsLeftOut)
{
    struct Case {
        const char* name;
        const char* content;
        bool headingShown;
    };
    // Repeated blanks, letter case and inline markup do not keep a heading from matching the
    // title, but its place does: the same heading further down stays.
    const Case cases[] = {
        {"markdown heading", "# Connecting on  Windows\n\nPress **Connect**.", false},
        {"html heading with markup and entities", "<h2>Connecting <em>on</em> windows</h2><p>Press &amp; go</p>",
         false},
        {"another heading", "# Connecting on Linux\n\nPress **Connect**.", true},
        {"the title further down", "<p>First</p><h1>Connecting on Windows</h1>", true},
    };
    view.setPageTitle(QStringLiteral("Connecting on Windows"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setContent(QString::fromUtf8(c.content));
        // The common beginning of both headings is searched without regard to case, because one
        // row writes "windows" and another names Linux.
        const bool shown = view.toPlainText().contains(QStringLiteral("Connecting on"), Qt::CaseInsensitive);
        EXPECT_EQ(shown, c.headingShown) << view.toPlainText().toStdString();
        // The text after the heading must still be there; without this check an empty document
        // would pass the rows that expect no heading.
        EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("First"))
                    || view.toPlainText().contains(QStringLiteral("Press")));
    }
}

// Holds no cache of its own, since each test needs one with particular limits on the shared
// client.
class ImageCacheTest : public ::testing::Test {
protected:
    HttpServer server;
    panel::HttpClient http;

    bool loadAndWait(ImageCache& cache, const QString& key, const QString& path)
    {
        cache.load(key, QUrl(server.url(path)), {}, 4096);
        // Ends as soon as the entry is not loading, so a failed or absent entry also returns true.
        // Callers that need a loaded picture have to check the state themselves.
        return testing::waitUntil([&] { return cache.state(key) != ImageCache::State::loading; });
    }
};

TEST_F(ImageCacheTest, KeepsTheNewestWithinItsEntryAndByteLimits)
{
    server.handle(QStringLiteral("/i.png"), [](const auto&) { return pngReply(100, 100); });
    // Decoded size, four bytes a pixel: 40,000 bytes, however small the PNG is. The byte limit
    // below is therefore 80,000, room for two pictures.
    const qint64 oneImage = 100 * 100 * 4;
    ImageCache byCount(http, {.maxEntries = 2});
    // All three keys use one address, yet each makes its own entry, so the third pushes out the
    // oldest.
    for (const char* key : {"a", "b", "c"}) {
        ASSERT_TRUE(loadAndWait(byCount, QString::fromLatin1(key), QStringLiteral("/i.png")));
    }
    EXPECT_EQ(byCount.state(QStringLiteral("a")), ImageCache::State::absent);
    EXPECT_EQ(byCount.state(QStringLiteral("c")), ImageCache::State::loaded);
    EXPECT_EQ(byCount.entries(), 2);

    ImageCache byBytes(http, {.maxBytes = oneImage * 2});
    ASSERT_TRUE(loadAndWait(byBytes, QStringLiteral("a"), QStringLiteral("/i.png")));
    ASSERT_TRUE(loadAndWait(byBytes, QStringLiteral("b"), QStringLiteral("/i.png")));
    // The result is not needed: the lookup itself counts as a use. It makes b the oldest, so
    // loading c, which would bring the total to 120,000 bytes, drops b and not a.
    byBytes.image(QStringLiteral("a")); // a is now the newest use
    ASSERT_TRUE(loadAndWait(byBytes, QStringLiteral("c"), QStringLiteral("/i.png")));
    EXPECT_EQ(byBytes.state(QStringLiteral("a")), ImageCache::State::loaded);
    EXPECT_EQ(byBytes.state(QStringLiteral("b")), ImageCache::State::absent);
    EXPECT_LE(byBytes.bytesHeld(), oneImage * 2);
}

TEST_F(ImageCacheTest, FailsOversizedRepliesNonImagesAndOtherSchemes)
{
    // Even one flat colour at 600x600 is over a million bytes of pixels, which PNG's compression
    // cannot bring under the 512 bytes this cache accepts, so the reply fails by size before
    // decoding matters.
    server.handle(QStringLiteral("/big.png"), [](const auto&) { return pngReply(600, 600); });
    // Well under the size limit, so this one can fail only because it does not decode as an image.
    server.handle(QStringLiteral("/text"), [](const auto&) { return HttpReply::text("<html>no</html>"); });
    ImageCache cache(http, {.maxDownloadBytes = 512});
    QSignalSpy finished(&cache, &ImageCache::finished);
    ASSERT_TRUE(loadAndWait(cache, QStringLiteral("big"), QStringLiteral("/big.png")));
    ASSERT_TRUE(loadAndWait(cache, QStringLiteral("text"), QStringLiteral("/text")));
    // Not a web scheme: the entry has to be failed without any wait, as the loop below reads its
    // state at once.
    cache.load(QStringLiteral("ftp"), QUrl(QStringLiteral("ftp://127.0.0.1/a.png")), {}, 100);
    for (const char* key : {"big", "text", "ftp"}) {
        EXPECT_EQ(cache.state(QString::fromLatin1(key)), ImageCache::State::failed) << key;
    }
    // Failures are announced like successes, one signal for each of the three keys; the wait
    // allows for a signal that arrives through the event loop.
    EXPECT_TRUE(testing::waitUntil([&] { return finished.size() == 3; }));
    // A failed identity is not fetched again.
    cache.load(QStringLiteral("text"), QUrl(server.url(QStringLiteral("/text"))), {}, 100);
    // Gives a repeated request time to reach the server; counted at once, it could be missed and
    // the check would pass wrongly.
    testing::settle();
    EXPECT_EQ(server.countTo(QStringLiteral("/text")), 1);
}

} // namespace
} // namespace korvel::richtext
