/*
 * Tests a banner carousel in three layers: the controller that decides which banner is current,
 * the widget that feeds it keys, drags and visibility, and the geometry that fits a picture into
 * its page. Turns and slides run on a manual clock, so nothing moves until a test advances it and
 * the exact millisecond of a turn can be checked. Links go through an injected opener that records
 * the address and returns a preset answer. The last test is the exception: it loads a picture over
 * a local HTTP server, waits in real time and reads the drawn pixels.
 */
#include "widgets/carousel_banner.h"
#include "widgets/carousel_controller.h"

#include "l10n/app_localizations.h"
#include "panel/http_client.h"
#include "http_server/http_server.h"
#include "richtext/image_cache.h"
#include "support/event_wait.h"

#include <QBuffer>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel::widgets {
namespace {

// Fills in only the picture and the link; an empty link makes a banner that does nothing when
// tapped.
Carousel banner(const QString& image, const QString& link)
{
    Carousel c;
    c.imageUrl = image;
    c.targetUrl = link;
    return c;
}

class CarouselTest : public ::testing::Test {
protected:
    // English texts are loaded first because the link failure test compares the message word for
    // word.
    CarouselTest() { l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt}); }

    // The function captures the fixture and reads openerAnswer when it is called, so a test can
    // change the answer between two taps. Controllers are locals of the test bodies and so go away
    // before the fixture does.
    CarouselController::Opener opener()
    {
        return [this](const QUrl& url) {
            opened << url;
            return openerAnswer;
        };
    }

    ManualClock clock;
    QList<QUrl> opened;
    bool openerAnswer = true;
};

// The step lies exactly at 400: 399 still gives 100, 400 gives 145. A width that is not a number
// takes the taller value.
TEST_F(CarouselTest, HeightFollowsTheWindowWidth)
{
    EXPECT_EQ(CarouselController::heightFor(399), 100);
    EXPECT_EQ(CarouselController::heightFor(400), 145);
    EXPECT_EQ(CarouselController::heightFor(1280), 145);
    EXPECT_EQ(CarouselController::heightFor(std::numeric_limits<double>::quiet_NaN()), 145);
}

TEST_F(CarouselTest, OneBannerNeitherLoopsNorAdvancesButItsTapOpensTheLink)
{
    CarouselController c(clock, opener());
    c.setBanners({banner(QStringLiteral("https://img/1.png"), QStringLiteral("https://promo.example"))});
    EXPECT_FALSE(c.looping());
    EXPECT_FALSE(c.autoAdvancing());
    // Five full periods of four seconds, so a timer started by mistake would show.
    clock.advance(20'000);
    EXPECT_EQ(c.index(), 0);
    c.next();
    EXPECT_EQ(c.index(), 0);
    c.tap(0);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://promo.example"))});
}

// The timeline is 4000 for the turn, 4400 for half of the slide, 4800 for its end and 8000 for the
// next turn. The period therefore runs from turn to turn and not from the end of a slide.
TEST_F(CarouselTest, TwoBannersAdvanceEveryFourSecondsWithAnEightHundredMillisecondSlideAndLoop)
{
    CarouselController c(clock, opener());
    QSignalSpy changes(&c, &CarouselController::indexChanged);
    c.setBanners({banner(QStringLiteral("https://img/1.png"), {}), banner(QStringLiteral("https://img/2.png"), {})});
    EXPECT_TRUE(c.looping());
    clock.advance(3'999);
    EXPECT_EQ(c.index(), 0);
    clock.advance(1);
    EXPECT_EQ(c.index(), 1);
    EXPECT_TRUE(c.sliding());
    EXPECT_EQ(c.slideFrom(), 0);
    EXPECT_EQ(c.slideDirection(), 1);
    clock.advance(400);
    EXPECT_GT(c.slideProgress(), 0.5); // fast out, slow in: past half way at half time
    EXPECT_LT(c.slideProgress(), 1.0);
    clock.advance(400);
    EXPECT_FALSE(c.sliding());
    // Round the loop: the first comes back.
    clock.advance(3'200);
    EXPECT_EQ(c.index(), 0);
    EXPECT_EQ(c.slideFrom(), 1);
    // Going from the last banner to the first still counts as forward, so the slide keeps its
    // direction instead of running back.
    EXPECT_EQ(c.slideDirection(), 1);
    // The spy was attached before the banners were set, so the count of two also shows that
    // setting them announces no change.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(CarouselTest, HoldingStopsTheAdvanceAndCoveringSkipsTurns)
{
    CarouselController c(clock, opener());
    c.setBanners({banner(QStringLiteral("a"), {}), banner(QStringLiteral("b"), {}), banner(QStringLiteral("c"), {})});
    clock.advance(3'000);
    // Three of the four seconds have passed here. Holding discards them, so the release has to be
    // followed by a full 4000 and not by the missing 1000.
    c.setHeld(true);
    EXPECT_FALSE(c.autoAdvancing());
    clock.advance(10'000);
    EXPECT_EQ(c.index(), 0);
    // Released: a full period before the next turn.
    c.setHeld(false);
    clock.advance(3'999);
    EXPECT_EQ(c.index(), 0);
    clock.advance(1);
    EXPECT_EQ(c.index(), 1);

    // Two periods pass while covered, and those turns are not made up afterwards: the first period
    // after uncovering moves on by just one banner.
    c.setCovered(true);
    clock.advance(8'000);
    EXPECT_EQ(c.index(), 1);
    c.setCovered(false);
    clock.advance(4'000);
    EXPECT_EQ(c.index(), 2);

    // Swipes go either way round the loop.
    c.previous();
    EXPECT_EQ(c.index(), 1);
    EXPECT_EQ(c.slideDirection(), -1);
    // Two steps from index 1 go through 2 and round to 0.
    c.next();
    c.next();
    EXPECT_EQ(c.index(), 0);
}

// The expected counts add up from row to row, so the order of the cases matters. The ftp link
// fails without reaching the opener, while the refused https link counts as both an open and a
// failure.
TEST_F(CarouselTest, LinksThatCannotOpenSayUnableToOpenLink)
{
    CarouselController c(clock, opener());
    QSignalSpy failures(&c, &CarouselController::linkFailed);
    c.setBanners({banner(QStringLiteral("a"), {}), banner(QStringLiteral("b"), QStringLiteral("ftp://files.example")),
                  banner(QStringLiteral("c"), QStringLiteral("https://ok.example"))});
    const struct {
        const char* name;
        int index;
        bool answer;
        int opens;
        int failures;
    } cases[] = {
        {"an empty link does nothing", 0, true, 0, 0},
        {"a scheme other than http/https", 1, true, 0, 1},
        {"no handler for the link", 2, false, 1, 2},
        {"opened", 2, true, 2, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        openerAnswer = k.answer;
        c.tap(k.index);
        EXPECT_EQ(opened.size(), k.opens);
        EXPECT_EQ(failures.count(), k.failures);
    }
    EXPECT_EQ(failures.first().first().toString(), QStringLiteral("Unable to open link"));
}

TEST_F(CarouselTest, BannerWidgetTakesItsHeightFromTheWindowAndSwipesWithKeysAndDrags)
{
    panel::HttpClient http;
    richtext::ImageCache images(http);
    CarouselController c(clock, opener());
    c.setBanners({banner(QStringLiteral("https://127.0.0.1:1/a.png"), QStringLiteral("https://a.example")),
                  banner(QStringLiteral("https://127.0.0.1:1/b.png"), {})});
    QWidget window;
    window.resize(399, 600);
    auto* view = new CarouselBanner(&c, images, QStringLiteral("Korvel-Test/1.0"), &window);
    // The height of 145 asked for here does not stick: the banner sets its own height by the width
    // rule, and gives 100 for the narrow window.
    view->setGeometry(0, 0, 360, 145);
    window.show();
    EXPECT_EQ(view->height(), 100);
    window.resize(800, 600);
    view->resize(700, 100);
    EXPECT_EQ(view->height(), 145);

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(c.index(), 1);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(c.index(), 0);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1);

    // A drag to the left is a swipe, not a tap; holding stops the advance meanwhile.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_FALSE(c.autoAdvancing());
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_EQ(c.index(), 1);
    EXPECT_TRUE(c.autoAdvancing());
    EXPECT_EQ(opened.size(), 1);

    // Hidden (another page in front): turns are skipped.
    window.hide();
    clock.advance(8'000);
    EXPECT_EQ(c.index(), 1);
}

// The picture is scaled by the smaller of the two side ratios and centred in what is left. For 200
// x 100 in a box of 396 x 139 at 2, 2 the ratios are 1.98 and 1.39, which gives 278 x 139 with its
// left edge at 2 + (396 - 278) / 2 = 61. An empty picture has no ratio and takes the whole box.
TEST(CarouselFitTest, ThePictureIsShownWholeAndCentredWithoutDistortion)
{
    const struct {
        const char* name;
        QSizeF image;
        QRectF box;
        QRectF target;
    } cases[] = {
        {"same shape", {800, 290}, {0, 0, 400, 145}, {0, 0, 400, 145}},
        {"wider: bars above and below", {400, 100}, {0, 0, 200, 100}, {0, 25, 200, 50}},
        {"taller: bars on the sides", {200, 100}, {0, 0, 400, 100}, {100, 0, 200, 100}},
        {"smaller than the box: enlarged", {100, 100}, {0, 0, 400, 200}, {100, 0, 200, 200}},
        {"a box not at the origin", {200, 100}, {2, 2, 396, 139}, {61, 2, 278, 139}},
        {"empty picture", {0, 0}, {0, 0, 400, 145}, {0, 0, 400, 145}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF target = fitTarget(c.image, c.box);
        EXPECT_NEAR(target.left(), c.target.left(), 1e-9);
        EXPECT_NEAR(target.top(), c.target.top(), 1e-9);
        EXPECT_NEAR(target.width(), c.target.width(), 1e-9);
        EXPECT_NEAR(target.height(), c.target.height(), 1e-9);
    }
}

TEST_F(CarouselTest, APictureOfAnotherShapeIsShownWholeBetweenBarsOfItsEdgeColours)
{
    // 200 x 100: a green band over the top 10 rows, blue below, a red column on the right edge. Cropped to the
    // page's shape the band would fall outside; fitted it shows at the picture's top, the bars beside it blue on
    // the left and red on the right.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 200; ++x) {
            picture.setPixelColor(x, y, Qt::green);
        }
    }
    // Drawn after the green band, so the right edge is red from top to bottom, corner included.
    for (int y = 0; y < 100; ++y) {
        picture.setPixelColor(199, y, Qt::red);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the plain colours reach the banner unchanged.
    picture.save(&buffer, "PNG");
    standin::HttpServer server;
    server.handle(QStringLiteral("/wide.png"),
                  [png](const standin::HttpRequest&) { return standin::HttpReply::text(png, 200, "image/png"); });

    panel::HttpClient http;
    richtext::ImageCache images(http);
    CarouselController c(clock, opener());
    c.setBanners({banner(server.origin() + QStringLiteral("/wide.png"), {})});
    QWidget window;
    window.resize(800, 600);
    auto* view = new CarouselBanner(&c, images, QStringLiteral("Korvel-Test/1.0"), &window);
    view->setGeometry(0, 0, 400, 145);
    window.show();
    // Loading runs through the real event loop and not the manual clock, hence the wait. It is an
    // assertion because the pixels below mean nothing without the picture.
    ASSERT_TRUE(korvel::testing::waitUntil(
        [&] { return images.state(view->imageKey(0)) == richtext::ImageCache::State::loaded; }));
    const QImage shot = view->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    // Takes logical coordinates; the grabbed image is larger by the device pixel ratio on a dense
    // screen.
    const auto at = [&](int x, int y) { return shot.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr)); };
    // The picture stands 278 wide from x 61 (the page's box is 396 x 139 from 2, 2).
    const QColor band = at(200, 6);
    EXPECT_GT(band.green(), 200) << band.name().toStdString();
    EXPECT_LT(band.blue(), 60) << band.name().toStdString();
    // Row 80 lies at (80 - 2) / 1.39, about row 56 of the picture, well below the band. At row 6
    // it was about row 2, inside the ten green rows.
    const QColor below = at(200, 80);
    EXPECT_GT(below.blue(), 200) << below.name().toStdString();
    // x 30 lies in the left bar, between the box edge at 2 and the picture at 61. x 370 below lies
    // in the right bar, past the picture's end at 339.
    const QColor left = at(30, 80);
    EXPECT_GT(left.blue(), 150) << left.name().toStdString();
    EXPECT_LT(left.red(), 60) << left.name().toStdString();
    const QColor right = at(370, 80);
    EXPECT_GT(right.red(), 200) << right.name().toStdString();
    EXPECT_LT(right.blue(), 60) << right.name().toStdString();
}

} // namespace
} // namespace korvel::widgets
