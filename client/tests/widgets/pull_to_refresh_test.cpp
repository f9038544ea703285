/*
 * Drives a PullToRefresh on a real, shown scroll area with synthetic mouse and wheel events, and
 * checks its phase, its ring, the shift of the content and how often the action ran. The fixture's
 * action counts a run and then waits on a completer, so a test decides when the refresh ends.
 * Animation time is moved by hand. The usual path is a pull, a release that starts the action,
 * loading.complete(), and then a step past kFinishMs that brings the phase back to idle. The
 * colour test at the end uses theme values alone, with no widget.
 */
#include "widgets/pull_to_refresh.h"

#include "async/completion.h"
#include "ui/color_ext.h"
#include "ui/manual_animation_driver.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

using Phase = PullToRefresh::Phase;

// A page: a tall column of plain rows with a few controls among them, in a scroll area.
class PullToRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = std::make_unique<QScrollArea>();
        area->setWidgetResizable(true);
        area->resize(320, 400);
        // Created without a parent; setWidget() below hands it to the scroll area, which then
        // deletes it together with the controls in it.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        plain = new QLabel(QStringLiteral("plain"), content);
        plain->setFixedHeight(60);
        column->addWidget(plain);
        slider = new QSlider(Qt::Horizontal, content);
        column->addWidget(slider);
        selectable = new QLabel(QStringLiteral("selectable"), content);
        selectable->setTextInteractionFlags(Qt::TextSelectableByMouse);
        selectable->setFixedHeight(40);
        column->addWidget(selectable);
        field = new QLineEdit(QStringLiteral("field"), content);
        column->addWidget(field);
        browser = new QTextBrowser(content);
        browser->setFixedHeight(60);
        column->addWidget(browser);
        handle = new QToolButton(content);
        // The cursor is the one property set on this tool button; the tests use it as the drag
        // handle on which a pull must not start.
        handle->setCursor(Qt::SizeVerCursor);
        column->addWidget(handle);
        button = new QPushButton(QStringLiteral("button"), content);
        column->addWidget(button);
        // Twenty rows of 60 make at least 1200 pixels of content in an area 400 high, which leaves
        // the scroll range of more than 200 that one test asks for.
        for (int i = 0; i < 20; ++i) {
            auto* row = new QLabel(QStringLiteral("row %1").arg(i), content);
            row->setFixedHeight(60);
            column->addWidget(row);
        }
        area->setWidget(content);
        pull = PullToRefresh::attach(area.get(), [this] { return load(); });
        area->show();
        // Lets the show and the layout happen now, so that the widgets have their real geometry
        // before a test presses on their centres.
        QCoreApplication::processEvents();
    }

    QCoro::Task<> load()
    {
        // Counted before the first wait, so a test sees the run as soon as the release has been
        // handled, while the action is still open.
        ++runs;
        // The copy lives in the coroutine's frame. A run stays tied to the completer it began
        // with, even when a test puts a new one into loading or destroys the area meanwhile.
        const Completer<> done = loading;
        co_await done.future();
    }

    void step(qint64 ms)
    {
        // Pending events go first, so that what they start or finish is in place before the
        // animation clock moves.
        QCoreApplication::processEvents();
        driver.advance(ms);
    }

    // Press on the widget's middle, move down by dy in steps, release.
    void drag(QWidget* from, int dy, bool release = true)
    {
        const QPoint start = from->rect().center();
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 10; ++i) {
            // The travel is spread over ten moves: a dy of 200 gives 20, 40 and so on up to 200, a
            // dy of 60 gives 6, 12 up to 60, and a negative dy goes upwards.
            QTest::mouseMove(from, start + QPoint(0, dy * i / 10));
        }
        // Without the release the button stays down and the pull can be examined midway; the test
        // then sends the release itself.
        if (release) {
            QTest::mouseRelease(from, Qt::LeftButton, {}, start + QPoint(0, dy));
        }
    }

    // Sent where the unclaimed scroll of a real trackpad ends up (one sent by hand reaches no parent).
    void trackpad(Qt::ScrollPhase phase, int dy)
    {
        QWidget* target = area->viewport();
        const QPointF at = target->rect().center();
        // A positive dy scrolls towards the top. The angle delta is set to twice the pixel delta,
        // so a dy of 30 carries 30 pixels and an angle of 60.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy * 2), Qt::NoButton, Qt::NoModifier,
                          phase, false);
        event.setTimestamp(++wheelTime);
        QCoreApplication::sendEvent(target, &event);
    }

    // Declared before the area because members are destroyed in reverse order: the area and
    // whatever it animates go while the driver still exists.
    ui::ManualAnimationDriver driver;
    // Held by pointer so that a test can destroy the area while its action is still running.
    std::unique_ptr<QScrollArea> area;
    QLabel* plain = nullptr;
    QSlider* slider = nullptr;
    QLabel* selectable = nullptr;
    QLineEdit* field = nullptr;
    QTextBrowser* browser = nullptr;
    QToolButton* handle = nullptr;
    QPushButton* button = nullptr;
    // Not owned here. It belongs to the attachment on the area, so it must not be used after
    // area.reset().
    PullToRefresh* pull = nullptr;
    Completer<> loading;
    int runs = 0;
    quint64 wheelTime = 1000;
};

TEST_F(PullToRefreshTest, APullPastTheThresholdRunsTheActionOnceAndTheRingGoesWhenItEnds)
{
    drag(plain, 200, false);
    EXPECT_EQ(pull->phase(), Phase::pulling);
    EXPECT_TRUE(pull->ring()->isVisible());
    EXPECT_GE(pull->pull(), PullToRefresh::kThreshold);
    // Passing the threshold alone starts nothing; the action waits for the release.
    EXPECT_EQ(runs, 0);
    QTest::mouseRelease(plain, Qt::LeftButton, {}, plain->rect().center() + QPoint(0, 200));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pull->phase(), Phase::refreshing);
    step(1000);
    // It turns, resting at the threshold, for as long as the action runs.
    EXPECT_EQ(pull->phase(), Phase::refreshing);
    EXPECT_TRUE(pull->ring()->isVisible());
    // The drag went to the threshold or beyond, yet the ring settles exactly on it while the
    // action runs.
    EXPECT_DOUBLE_EQ(pull->pull(), PullToRefresh::kThreshold);

    loading.complete();
    EXPECT_EQ(pull->phase(), Phase::finishing);
    // The 50 ms on top carry the clock clearly past the end of the closing animation.
    step(PullToRefresh::kFinishMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_FALSE(pull->ring()->isVisible());
    EXPECT_EQ(runs, 1);
}

TEST_F(PullToRefreshTest, TheContentComesDownWithThePullSoTheRingStandsAboveIt)
{
    QWidget* content = area->widget();
    // Measured in the area's coordinates and read afresh on each call, so the same lambda serves
    // before, during and after the pull and across the resize.
    const auto top = [&] { return content->mapTo(area.get(), QPoint(0, 0)).y(); };
    const int rest = top();
    drag(plain, 200, false);
    QCoreApplication::processEvents();
    ASSERT_EQ(pull->phase(), Phase::pulling);
    // The pull is a fraction while widgets sit on whole pixels, hence the rounding; contentShift()
    // must report that same rounded number.
    EXPECT_EQ(top(), rest + qRound(pull->pull()));
    EXPECT_EQ(pull->contentShift(), qRound(pull->pull()));
    // Half of kRingSize below the ring's top is the middle of its widget, and half of kDisc
    // further down is the lower edge of the disc.
    const auto discBottom = [this] {
        return pull->ring()->y() + PullToRefresh::kRingSize / 2 + PullToRefresh::kDisc / 2;
    };
    EXPECT_LE(discBottom(), top()) << "the disc ends where the content begins";

    // A resize puts the content back at its place; the pull puts it back below.
    area->resize(area->width() + 10, area->height() + 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(top(), rest + qRound(pull->pull()));

    QTest::mouseRelease(plain, Qt::LeftButton, {}, plain->rect().center() + QPoint(0, 200));
    step(1000);
    ASSERT_EQ(pull->phase(), Phase::refreshing);
    EXPECT_EQ(top(), rest + qRound(PullToRefresh::kThreshold));
    EXPECT_LE(discBottom(), top());

    loading.complete();
    step(PullToRefresh::kFinishMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_EQ(top(), rest) << "back in its place once the ring has gone";
    EXPECT_EQ(pull->contentShift(), 0);
}

TEST_F(PullToRefreshTest, AShortPullPutsTheContentBackInItsPlace)
{
    const int rest = area->widget()->y();
    drag(plain, 60);
    // The drag has released, but the animation clock has not moved yet, so the content is still
    // displaced. Only the step below brings it home.
    EXPECT_GT(area->widget()->y(), rest);
    step(PullToRefresh::kSpringBackMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_EQ(area->widget()->y(), rest);
}

TEST_F(PullToRefreshTest, APullDeliveredThroughTheWindowRunsTheActionOnce)
{
    // Events sent to the window are passed on by Qt to the widget under the pointer, unlike those
    // of drag(), which go straight to a widget. A filter on the application can meet the same
    // movement at both levels, and the action must still run once.
    QWindow* window = area->windowHandle();
    ASSERT_TRUE(window);
    // The area is the top-level window here, so its coordinates are also the window's.
    const QPoint start = plain->mapTo(area.get(), plain->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(window, start + QPoint(0, 20 * i));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 200));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(pull->phase(), Phase::refreshing);
}

TEST_F(PullToRefreshTest, AShortPullSpringsBackWithoutRunningTheAction)
{
    drag(plain, 60);
    EXPECT_EQ(pull->phase(), Phase::springingBack);
    EXPECT_GT(pull->pull(), 0);
    step(PullToRefresh::kSpringBackMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_EQ(pull->pull(), 0);
    EXPECT_FALSE(pull->ring()->isVisible());
    EXPECT_EQ(runs, 0);
}

TEST_F(PullToRefreshTest, WhileNotAtTheTopADragDoesNotPullAndTheTrackpadScrollsAsBefore)
{
    QScrollBar* bar = area->verticalScrollBar();
    // Precondition for the next line: with a shorter range, setValue(200) would be cut down to the
    // maximum.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    drag(plain, 200);
    EXPECT_EQ(pull->phase(), Phase::idle);
    // The mouse drag neither pulls nor scrolls the page.
    EXPECT_EQ(bar->value(), 200);

    trackpad(Qt::ScrollBegin, 0);
    trackpad(Qt::ScrollUpdate, 40);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_LT(bar->value(), 200);
    trackpad(Qt::ScrollEnd, 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(PullToRefreshTest, ADragStartingOnSomethingThatNeedsItDoesNotPull)
{
    // The text browser is represented by its viewport, since that is the widget on which a press
    // inside a Qt scroll area lands.
    const struct {
        const char* name;
        std::function<QWidget*()> target;
    } cases[] = {
        {"a slider", [this] { return slider; }},      {"a selectable label", [this] { return selectable; }},
        {"a line edit", [this] { return field; }},    {"a text browser", [this] { return browser->viewport(); }},
        {"a drag handle", [this] { return handle; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* target = c.target();
        // The decision is asked for directly first, then the whole gesture is played, so a
        // mismatch between the two shows up.
        EXPECT_FALSE(pull->pressCanPull(target));
        drag(target, 200);
        EXPECT_EQ(pull->phase(), Phase::idle);
        EXPECT_FALSE(pull->ring()->isVisible());
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(PullToRefreshTest, APullStartedOnAButtonLetsItGoWithoutAClick)
{
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The press reaches the button before the movement makes it a pull. The button must end up
    // raised and unclicked, while the action runs as it does from a plain row.
    drag(button, 200);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(runs, 1);
}

TEST_F(PullToRefreshTest, ASidewaysOrUpwardDragIsNoPull)
{
    const QPoint start = plain->rect().center();
    QTest::mousePress(plain, Qt::LeftButton, {}, start);
    // The first move goes 40 sideways and 10 down, so the gesture counts as sideways. The long way
    // down that follows must not turn it into a pull.
    QTest::mouseMove(plain, start + QPoint(40, 10));
    QTest::mouseMove(plain, start + QPoint(40, 200));
    QTest::mouseRelease(plain, Qt::LeftButton, {}, start + QPoint(40, 200));
    EXPECT_EQ(pull->phase(), Phase::idle);
    drag(plain, -100);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_EQ(runs, 0);
}

TEST_F(PullToRefreshTest, ATrackpadScrollingOnPastTheTopPulls)
{
    trackpad(Qt::ScrollBegin, 0);
    for (int i = 0; i < 10; ++i) {
        // The area is already at its top, so these ten updates, 300 pixels together, have nothing
        // left to scroll and go into the pull.
        trackpad(Qt::ScrollUpdate, 30);
    }
    EXPECT_EQ(pull->phase(), Phase::pulling);
    // The end of the scroll phase plays the part of the mouse release: it is what starts the
    // action.
    trackpad(Qt::ScrollEnd, 0);
    EXPECT_EQ(runs, 1);
    // The fling after the fingers lift changes nothing.
    trackpad(Qt::ScrollMomentum, 30);
    EXPECT_EQ(pull->phase(), Phase::refreshing);
    loading.complete();
    step(PullToRefresh::kFinishMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
}

TEST_F(PullToRefreshTest, NoSecondRunWhileOneRuns)
{
    drag(plain, 200);
    // Arrives while the first run is still waiting, and must leave the count at one.
    drag(plain, 200);
    EXPECT_EQ(runs, 1);
    loading.complete();
    step(PullToRefresh::kFinishMs + 50);
    // The old completer is already complete; a new one gives the second run something that is
    // still open to wait for.
    loading = Completer<>();
    drag(plain, 200);
    EXPECT_EQ(runs, 2);
}

TEST_F(PullToRefreshTest, ACallbackActionEndsWhenItSaysSoOnce)
{
    std::function<void()> finish;
    int callbackRuns = 0;
    // Attaching to the same area again replaces the action and keeps the object: of() still
    // returns pull, and the fixture's own action no longer runs.
    PullToRefresh::attach(area.get(), [&](std::function<void()> done) {
        ++callbackRuns;
        finish = std::move(done);
    });
    EXPECT_EQ(PullToRefresh::of(area.get()), pull);
    drag(plain, 200);
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(pull->phase(), Phase::refreshing);
    finish();
    // The second call comes when the refresh is already ending and must change nothing.
    finish();
    step(PullToRefresh::kFinishMs + 50);
    EXPECT_EQ(pull->phase(), Phase::idle);
    EXPECT_EQ(runs, 0);
}

TEST_F(PullToRefreshTest, AnAreaThatGoesWhileItsActionRunsLeavesTheActionAlone)
{
    drag(plain, 200);
    EXPECT_EQ(runs, 1);
    // The action is suspended at its wait when the area and its pull go. Completing it afterwards
    // resumes the coroutine without them; getting to the end of the test without a crash is the
    // check.
    area.reset();
    loading.complete();
    step(PullToRefresh::kFinishMs + 50);
}

TEST_F(PullToRefreshTest, APullInANestedAreaIsThatAreasOwn)
{
    auto* inner = new QScrollArea;
    inner->setWidgetResizable(true);
    // An inner view 120 high over a row of 300 can scroll by itself, so both areas are candidates
    // for the same press.
    inner->setFixedHeight(120);
    auto* innerRow = new QLabel(QStringLiteral("inner"));
    innerRow->setFixedHeight(300);
    inner->setWidget(innerRow);
    static_cast<QVBoxLayout*>(area->widget()->layout())->insertWidget(0, inner);
    int innerRuns = 0;
    PullToRefresh::attach(inner, [&innerRuns](std::function<void()> done) {
        ++innerRuns;
        // Ends the refresh from within the action itself, so this also covers an action that
        // finishes before it returns.
        done();
    });
    QCoreApplication::processEvents();
    // Both are at their tops; the press lands in the inner list's content.
    drag(innerRow, 200);
    EXPECT_EQ(innerRuns, 1);
    EXPECT_EQ(runs, 0);
}

// The pulls share one filter of the application's: pulls of other areas made and gone leave this one working.
TEST_F(PullToRefreshTest, OtherAreasPullsComingAndGoingLeaveThisOneWorking)
{
    int otherRuns = 0;
    auto other = [&otherRuns](std::function<void()> done) {
        ++otherRuns;
        done();
    };
    auto gone = std::make_unique<QScrollArea>();
    PullToRefresh::attach(gone.get(), other);
    QScrollArea kept;
    PullToRefresh::attach(&kept, other);
    // One other pull is destroyed and one stays attached, so what they share must survive the
    // first going and must not send this area's drag to the second.
    gone.reset();
    drag(plain, 200);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(otherRuns, 0);
}

TEST(RefreshRingColours, TheArcStandsOutFromItsDiscInEveryScheme)
{
    for (const material::Argb seed : {0xFF1976D2u, 0xFF6750A4u, 0xFFB3261Eu, 0xFF386A20u, 0xFFFFC107u}) {
        for (const bool dark : {false, true}) {
            ui::ThemeSettings settings;
            settings.seed = seed;
            settings.dark = dark;
            const ui::Theme theme(settings);
            SCOPED_TRACE(QString::number(seed, 16).toStdString() + (dark ? " dark" : " light"));
            // Compares the two colour roles directly, for five seeds in light and dark, ten themes
            // in all; the trace above names the seed in hex when one fails.
            EXPECT_GE(ui::color_ext::contrastRatio(theme.primary(), theme.surfaceContainerHigh()), 3.0);
        }
    }
}

} // namespace
} // namespace korvel::widgets
