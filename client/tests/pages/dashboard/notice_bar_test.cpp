/*
 * Tests the notice bar from its text to its pixels. The data goes one way: a notice list gives the
 * stripped text, the text's width given to startMarquee fixes the cycle and the loop time, and the
 * time that has run gives the offset. Tests that check progress use a ManualClock, so they get
 * exact fractions without waiting. The painting tests compare a frame with an image drawn by the
 * test at the same offset. The last tests open the notices from the dashboard, either in a side
 * sheet or as a route.
 */
#include "pages/dashboard/notice_bar.h"
#include "pages/dashboard/notice_bar_controller.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "pages/support/support_screens.h"
#include "startup_popups_fixture.h"
#include "support/event_wait.h"
#include "ui/frame_clock.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QStaticText>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::PanelInputsFixture;

// A tag acts as a space, even inside a word, which is why the third case falls apart into "se rv
// er". White space then shrinks to single spaces and is trimmed at the ends, so text made of tags
// alone comes out empty. A less-than sign that opens no tag is text and stays.
TEST(NoticeBarControllerTest, StripsMarkupToSingleSpacedText)
{
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"two paragraphs", QStringLiteral("<p>Maintenance</p>\n<p>tonight</p>"), QStringLiteral("Maintenance tonight")},
        {"runs of white space", QStringLiteral("  a \t\n  b  "), QStringLiteral("a b")},
        {"tags inside words", QStringLiteral("se<b>rv</b>er"), QStringLiteral("se rv er")},
        {"only markup", QStringLiteral("<br/><img src=x>"), QString()},
        {"a lone less-than stays", QStringLiteral("a < b"), QStringLiteral("a < b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeBarController::stripHtml(c.in), c.out);
    }
}

// The loop takes 35 ms for each unit of the cycle, held between 45 s and 180 s. 1286 gives 1286 *
// 35 = 45,010 ms, just above the lower bound; 1000 would give 35,000 and is raised, and 6000 would
// give 210,000 and is cut. Between the bounds the text moves at one speed whatever its length.
TEST(NoticeBarControllerTest, LoopDurationFollowsTheCycleWithinItsBounds)
{
    const struct {
        double cycle;
        qint64 ms;
    } cases[] = {{1000, 45'000}, {2000, 70'000}, {6000, 180'000}, {1286, 45'010}, {5142.9, 180'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        EXPECT_EQ(NoticeBarController::loopDurationMs(c.cycle), c.ms);
    }
}

TEST(NoticeBarControllerTest, WaitsForTheFirstListThenShowsTheNewestNotice)
{
    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController bar(*f.container, clock);
    EXPECT_TRUE(bar.waiting());
    EXPECT_FALSE(bar.shown());

    // The first entry of the list is taken as the newest, and its content is shown rather than its
    // title.
    f.setNotices(
        {PanelInputsFixture::notice(QStringLiteral("Hi"), QStringLiteral(" <p>Maintenance</p>\n<p>tonight</p> ")),
         PanelInputsFixture::notice(QStringLiteral("Old"), QStringLiteral("older"))});
    EXPECT_FALSE(bar.waiting());
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.text(), QStringLiteral("Maintenance tonight"));
}

TEST(NoticeBarControllerTest, NothingToShowTakesNoSpace)
{
    // Waiting and shown are separate states: a list that has arrived ends the waiting even when it
    // leaves nothing to show, so the bar doesn't hold a place open for it.
    const struct {
        const char* name;
        QList<Json> notices;
    } cases[] = {
        {"no notices (signed out)", {}},
        {"no content", {PanelInputsFixture::notice(QStringLiteral("t"), QString())}},
        {"markup only", {PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("<div><br></div>"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelInputsFixture f;
        ManualClock clock;
        NoticeBarController bar(*f.container, clock);
        f.setNotices(c.notices);
        EXPECT_FALSE(bar.waiting());
        EXPECT_FALSE(bar.shown());
    }

    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController bar(*f.container, clock);
    // A failed load must end the waiting as an empty list does; otherwise the bar would wait for a
    // list that doesn't come.
    f.failNotices();
    EXPECT_FALSE(bar.waiting());
    EXPECT_FALSE(bar.shown());
}

TEST(NoticeBarControllerTest, MarqueeRunsOnlyWhileTheDashboardIsActiveAndResumesWhereItStopped)
{
    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController bar(*f.container, clock);
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("News"))});
    EXPECT_FALSE(bar.hasMarquee());

    // The cycle is the text width plus a gap of 48, so 1952 gives 2000. After 7,000 of the 70,000
    // ms a tenth of the loop is done, and a tenth of 2000 is the offset of 200.
    bar.startMarquee(1952); // cycle 2000: a 70 s loop
    EXPECT_DOUBLE_EQ(bar.cycleWidth(), 2000);
    EXPECT_EQ(bar.loopMs(), 70'000);
    EXPECT_TRUE(bar.running());
    clock.advance(7'000);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.1);
    EXPECT_DOUBLE_EQ(bar.offset(), 200);

    // Another page or an unfocused window: it stops where it is.
    f.setActive(false);
    EXPECT_FALSE(bar.running());
    // These 30 s pass while the marquee stands still and must not count: the next 7 s bring it
    // from 0.1 to 0.2, not further.
    clock.advance(30'000);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.1);

    f.setActive(true);
    EXPECT_TRUE(bar.running());
    clock.advance(7'000);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.2);

    // One whole loop brings it back to the same place.
    clock.advance(70'000);
    EXPECT_NEAR(bar.progress(), 0.2, 1e-9);
}

TEST(NoticeBarControllerTest, TheApplicationLeavingTheForegroundStopsItAndReturningResumesOnlyIfActive)
{
    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController bar(*f.container, clock);
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("News"))});
    bar.startMarquee(1000);
    bar.setApplicationActive(false);
    EXPECT_FALSE(bar.running());
    bar.setApplicationActive(true);
    EXPECT_TRUE(bar.running());

    // Two conditions have to hold at once, the application in the foreground and the dashboard
    // active. Here the second is lost while the first is missing, so regaining the first alone
    // must not start the marquee.
    bar.setApplicationActive(false);
    f.setActive(false);
    bar.setApplicationActive(true);
    EXPECT_FALSE(bar.running());
}

TEST(NoticeBarControllerTest, TheSameTextAgainLeavesTheRunningMarqueeAlone)
{
    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController bar(*f.container, clock);
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("<b>News</b>"))});
    bar.startMarquee(1000);
    clock.advance(4'500);
    QSignalSpy textChanges(&bar, &NoticeBarController::textChanged);
    QSignalSpy marqueeChanges(&bar, &NoticeBarController::marqueeChanged);

    // Title and markup differ but both contents strip to News, so it is the stripped text that
    // decides whether anything changed. A restart on each refresh would throw the reader back to
    // the start of the notice.
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("refreshed"), QStringLiteral("News"))});
    EXPECT_EQ(textChanges.count(), 0);
    EXPECT_EQ(marqueeChanges.count(), 0);
    // The width 1000 makes a cycle of 1048, whose 36,680 ms are raised to 45,000, so 4,500 ms is a
    // tenth.
    EXPECT_DOUBLE_EQ(bar.progress(), 0.1);

    // A different text is measured again and starts from the left.
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("Other news"))});
    EXPECT_EQ(textChanges.count(), 1);
    bar.startMarquee(3000);
    EXPECT_DOUBLE_EQ(bar.progress(), 0);
    // 3000 + 48 = 3048, and 3048 * 35 = 106,680 ms.
    EXPECT_EQ(bar.loopMs(), 106'680);
}

// A frame shows the text where the offset puts it, the next copy a cycle further on, whether the notice is short (its
// strip drawn once) or long (a strip of what the frame shows, drawn for each frame).
TEST(NoticeMarqueeTest, AFrameShowsTheTextAndItsNextCopyAtTheOffset)
{
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"short", QStringLiteral("Maintenance of the Tokyo nodes tonight")},
        {"long", QStringLiteral("Maintenance of the Tokyo and Singapore nodes tonight. ").repeated(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelInputsFixture f;
        ManualClock clock;
        NoticeBarController controller(*f.container, clock);
        f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), c.text)});
        NoticeMarquee marquee(&controller);
        marquee.resize(600, ScrollingNoticeBar::kHeight);
        const QFont font = marquee.textFont();
        const QFontMetricsF m(font);
        controller.startMarquee(m.horizontalAdvance(c.text));
        const double cycle = controller.cycleWidth();
        QStaticText text(c.text);
        // Without this Qt guesses the format from the text and could read a notice as rich text.
        text.setTextFormat(Qt::PlainText);
        // The first 468 of the 600 pixels are drawn in full; the fading rest has a test of its own
        // and is left out here by the clip.
        const int fadeLeft = static_cast<int>(600 * 0.78);

        // Halfway through the loop, then with the next copy coming in from the right.
        qint64 advanced = 0;
        // At 1 - 300 / cycle the offset is about cycle - 300, which places the second copy near x
        // = 300, inside the part compared.
        for (const double part : {0.5, 1 - 300 / cycle}) {
            SCOPED_TRACE(part);
            const auto at = static_cast<qint64>(part * static_cast<double>(controller.loopMs()));
            clock.advance(at - advanced);
            advanced = at;
            // The offset is read from the marquee rather than worked out again, so the reference
            // is drawn at the place the marquee uses and the comparison doesn't depend on how it
            // rounds.
            const double offset = marquee.drawnOffset();
            QImage expected(marquee.size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(Qt::transparent);
            {
                QPainter p(&expected);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(font);
                p.setPen(ui::Theme::of(&marquee).onSurface());
                p.setClipRect(0, 0, fadeLeft, marquee.height());
                const double top = (marquee.height() - m.height()) / 2.0;
                p.drawStaticText(QPointF(-offset, top), text);
                p.drawStaticText(QPointF(-offset + cycle, top), text);
            }
            QImage actual(marquee.size(), QImage::Format_ARGB32_Premultiplied);
            actual.fill(Qt::transparent);
            // Empty render flags leave out the window background and the children, so the alpha of
            // each pixel is the coverage of what the marquee itself paints.
            marquee.render(&actual, QPoint(), QRegion(), {});
            int worst = 0;
            qint64 ink = 0;
            for (int y = 0; y < marquee.height(); ++y) {
                for (int x = 0; x < fadeLeft; ++x) {
                    worst = std::max(worst, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(actual.pixel(x, y))));
                    ink += qAlpha(expected.pixel(x, y));
                }
            }
            EXPECT_LE(worst, 2);
            // Two blank images would match perfectly, so the reference must hold more ink than 200
            // opaque pixels.
            EXPECT_GT(ink, 255 * 200);
        }
    }
}

// The right end of the marquee fades the text out: from full at 78 % of the width to nothing at the edge, the text's
// own coverage faded and the backdrop left alone, frame after frame.
TEST(NoticeMarqueeTest, TheRightEndFadesTheTextOut)
{
    PanelInputsFixture f;
    ManualClock clock;
    NoticeBarController controller(*f.container, clock);
    const QString text = QStringLiteral("Maintenance of the Tokyo and Singapore nodes tonight from 02:00 to 04:00");
    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), text)});
    NoticeMarquee marquee(&controller);
    marquee.resize(600, ScrollingNoticeBar::kHeight);
    const QFont font = marquee.textFont();
    const QFontMetricsF m(font);
    controller.startMarquee(m.horizontalAdvance(text));
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    const int fadeLeft = static_cast<int>(600 * 0.78);
    const int fadeWidth = 600 - fadeLeft;

    qint64 ink = 0;
    for (const qint64 step : {0, 2000, 2000}) {
        SCOPED_TRACE(step);
        clock.advance(step);
        const double offset = marquee.drawnOffset();
        // The text over the fading end, then faded by the gradient, as one layer.
        QImage expected(QSize(fadeWidth, marquee.height()), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(font);
            p.setPen(ui::Theme::of(&marquee).onSurface());
            const double top = (marquee.height() - m.height()) / 2.0;
            // This image starts at x = 468 of the marquee, hence the shift by fadeLeft; the second
            // copy lies one cycle further on.
            p.drawStaticText(QPointF(-offset - fadeLeft, top), shaped);
            p.drawStaticText(QPointF(-offset - fadeLeft + controller.cycleWidth(), top), shaped);
            // DestinationIn keeps what is already drawn and multiplies it by the alpha of the
            // gradient, so the text is faded and empty pixels stay empty. Both copies have to be
            // drawn before it.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, fadeWidth, 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            p.fillRect(expected.rect(), fade);
        }
        QImage actual(marquee.size(), QImage::Format_ARGB32_Premultiplied);
        actual.fill(Qt::transparent);
        marquee.render(&actual, QPoint(), QRegion(), {});
        int worst = 0;
        for (int y = 0; y < marquee.height(); ++y) {
            for (int x = 0; x < fadeWidth; ++x) {
                worst = std::max(worst, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(actual.pixel(fadeLeft + x, y))));
                ink += qAlpha(expected.pixel(x, y));
            }
        }
        EXPECT_LE(worst, 2);
        // Nothing is left of the text at the edge.
        for (int y = 0; y < marquee.height(); ++y) {
            EXPECT_LE(qAlpha(actual.pixel(599, y)), 2) << y;
        }
    }
    EXPECT_GT(ink, 255 * 50);
}

TEST(ScrollingNoticeBarTest, HiddenWithoutTextThenMeasuresScrollsAndOpensOnClick)
{
    PanelInputsFixture f;
    // Declared before the host, which owns the bar, so that the bar is gone before the controller
    // it points to.
    NoticeBarController controller(*f.container);
    QWidget host;
    auto* bar = new ScrollingNoticeBar(&controller, &host);
    host.resize(600, 100);
    host.show();
    bar->setGeometry(0, 0, 600, ScrollingNoticeBar::kHeight + ScrollingNoticeBar::kBottomInset);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->sizeHint(), QSize(0, 0));

    f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("Maintenance tonight"))});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->sizeHint().height(), ScrollingNoticeBar::kHeight + ScrollingNoticeBar::kBottomInset);
    // Measured after the current turn of the loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.hasMarquee(); }, 2000));
    const double textWidth =
        QFontMetricsF(bar->marquee()->textFont()).horizontalAdvance(QStringLiteral("Maintenance tonight"));
    EXPECT_DOUBLE_EQ(controller.cycleWidth(), textWidth + NoticeBarController::kGap);
    EXPECT_TRUE(bar->ticking());

    f.setActive(false);
    EXPECT_FALSE(bar->ticking());

    QSignalSpy opened(bar, &ScrollingNoticeBar::openRequested);
    // A stopped marquee still takes clicks, and the space bar opens the notices as well.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(100, 18));
    EXPECT_EQ(opened.count(), 1);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_EQ(opened.count(), 2);

    f.setNotices({});
    EXPECT_FALSE(bar->isVisible());
}

// A shown bar across the top of a 600 x 100 window.
struct BarOnHost {
    BarOnHost()
    {
        host.resize(600, 100);
        bar->setGeometry(0, 0, 600, ScrollingNoticeBar::kHeight + ScrollingNoticeBar::kBottomInset);
        host.show();
    }
    // Sets one notice; true once its marquee is measured.
    bool showNotice()
    {
        f.setNotices({PanelInputsFixture::notice(QStringLiteral("t"), QStringLiteral("Maintenance tonight"))});
        return QTest::qWaitFor([&] { return controller.hasMarquee(); }, 2000);
    }

    PanelInputsFixture f;
    NoticeBarController controller{*f.container};
    QWidget host;
    // Owned by the host. The members are built in this order and destroyed in reverse, so the host
    // and its bar go first, while the controller and its inputs still exist.
    ScrollingNoticeBar* bar = new ScrollingNoticeBar(&controller, &host);
};

TEST(ScrollingNoticeBarTest, TheMarqueeTakesTheWindowsPacedFramesOnlyWhileOnScreen)
{
    BarOnHost on;
    ASSERT_TRUE(on.showNotice());
    QWidget& host = on.host;
    ScrollingNoticeBar* bar = on.bar;
    ASSERT_TRUE(bar->ticking());
    const ui::FrameClock* clock = ui::FrameClock::of(&host);
    EXPECT_TRUE(clock->isTicking());

    // The window hidden to the tray: no frames until it is back.
    host.hide();
    EXPECT_FALSE(bar->ticking());
    EXPECT_FALSE(clock->isTicking());
    host.show();
    EXPECT_TRUE(bar->ticking());
    // The window stays on screen here, so hiding the bar alone has to release the clock too.
    bar->hide();
    EXPECT_FALSE(clock->isTicking());
}

// Counts the paint events a widget gets.
struct PaintCount : QObject {
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on, so the widget still paints while it is counted.
        return false;
    }
    int paints = 0;
};

// The marquee paints the bar and the page behind its text from their picture: a frame repaints neither of them, and
// the bar's pill shows behind the text as it looks now (pressed here), not as it looked when the picture was made.
TEST(ScrollingNoticeBarTest, AFrameRepaintsTheMarqueeAloneOverTheBarAsItLooksNow)
{
    BarOnHost on;
    ASSERT_TRUE(on.showNotice());
    QWidget& host = on.host;
    ScrollingNoticeBar* bar = on.bar;
    NoticeMarquee* marquee = bar->marquee();
    // The first frames make the picture, painting the bar into it, and again once the bar has taken the pointer
    // that rests over the window.
    for (int frame = 0; frame < 2; ++frame) {
        PaintCount first(marquee);
        marquee->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.paints > 0; }, 2000));
    }

    PaintCount barPaints(bar);
    PaintCount marqueePaints(marquee);
    for (int frame = 0; frame < 3; ++frame) {
        // Qt merges pending updates into one paint, so each frame is waited for before the next is
        // asked for; otherwise three updates could end in a single paint.
        marquee->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return marqueePaints.paints > frame; }, 2000));
    }
    EXPECT_EQ(barPaints.paints, 0);

    // Below the text, and in the pill between the divider and the marquee on the same row.
    const QPoint underText = marquee->mapTo(&host, QPoint(2, ScrollingNoticeBar::kHeight - 4));
    const QPoint pill(marquee->mapTo(&host, QPoint(0, 0)).x() - 3, underText.y());
    const QImage up = host.grab().toImage();
    EXPECT_EQ(up.pixel(underText), up.pixel(pill));
    bar->setDown(true);
    QCoreApplication::processEvents();
    const QImage down = host.grab().toImage();
    // If pressing left the pill's colour as it was, an outdated picture would pass the last check
    // too, so the change itself is asserted first.
    EXPECT_NE(down.pixel(pill), up.pixel(pill));
    EXPECT_EQ(down.pixel(underText), down.pixel(pill));
}

// A navigator with one page on it, the page the dashboard opens things from.
struct NavigatorWithPage {
    explicit NavigatorWithPage(QSize size)
    {
        navigator.resize(size);
        // The push is started and not waited for, and the builder may run later: page stays null
        // until then, so the tests wait for it before they use it.
        korvel::testing::start(navigator.push(new navigation::PageRoute(
            [this](QWidget* parent) {
                auto* label = new QLabel(QStringLiteral("dashboard"), parent);
                page = label;
                return label;
            },
            true)));
        navigator.show();
    }
    navigation::Navigator navigator;
    QPointer<QWidget> page;
};

TEST(NoticeCentreTest, OpensTheSupportViewInASideSheet)
{
    NavigatorWithPage on(QSize(1280, 800));
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return on.page != nullptr; }));
    QStringList built;
    screen::ScreenContext context;
    context.view = [&built](screen::ViewName name, QWidget* parent) -> QWidget* {
        built << enumName(name);
        return new QLabel(QStringLiteral("notices"), parent);
    };
    // Takes the page and no navigator, so the navigator has to be reached from the page, which
    // must be built by now.
    openNoticeCentre(context, on.page);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !built.isEmpty(); }));
    EXPECT_EQ(built, QStringList{enumName(support::kNoticesView)});
    ASSERT_EQ(on.navigator.routes().size(), 2u);
    EXPECT_NE(qobject_cast<navigation::SideSheetRoute*>(on.navigator.routes().back()), nullptr);
}

TEST(NoticeCentreTest, WithoutTheViewTheNoticeRouteIsPushed)
{
    NavigatorWithPage on(QSize(1280, 800));
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return on.page != nullptr; }));
    int pushed = 0;
    on.navigator.define(support::kNoticesRoute, [&pushed](const QVariant&) -> navigation::Route* {
        ++pushed;
        return new navigation::PageRoute([](QWidget* parent) { return new QLabel(QStringLiteral("n"), parent); }, true);
    });
    // A context without a view builder leads to the named route, which is why the test defines
    // that route and counts how often it is made.
    openNoticeCentre(screen::ScreenContext{}, on.page);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return pushed == 1; }));
}

} // namespace
} // namespace korvel::dashboard
