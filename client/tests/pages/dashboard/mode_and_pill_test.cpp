/*
 * Tests the controllers behind the mode strip and the connection pill, mostly without widgets: the
 * test writes providers and reads the values that the controllers derive from them. The core
 * status pill is the exception, a real widget whose content change is stepped through with a
 * manual animation driver. The free functions for the pill's texts and the page's width are
 * checked with plain values, including empty, negative and boundary ones.
 */
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/connection_pill.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/mode_controller.h"
#include "pages/dashboard/top_row.h"
#include "ui/manual_animation_driver.h"
#include "widgets/effects.h"

#include "dashboard_fixture.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::DashboardFixture;

TEST(ModeControllerTest, SectionShowsOnlyWithSomethingToConnectAndIsInertUntilInitialised)
{
    // makeReady() is left out on purpose of the check: being visible and being usable depend on
    // different providers, which are switched on one after the other.
    DashboardFixture f;
    ModeController mode(*f.container, f.hooks());
    EXPECT_FALSE(mode.visible());
    f.set(f.canConnect, true);
    EXPECT_TRUE(mode.visible());
    EXPECT_FALSE(mode.usable());
    EXPECT_DOUBLE_EQ(mode.opacity(), 0.45);
    f.set(providers::initProvider, true);
    EXPECT_TRUE(mode.usable());
    EXPECT_DOUBLE_EQ(mode.opacity(), 1.0);
}

TEST(ModeControllerTest, SegmentsAndThumbFollowTheMode)
{
    DashboardFixture f;
    ModeController mode(*f.container, f.hooks());
    const struct {
        Mode mode;
        bool rule, global, thumbAtStart;
    } cases[] = {
        {Mode::rule, true, false, true},
        {Mode::global, false, true, false},
        // Direct: nothing highlighted, the thumb rests on the global side.
        {Mode::direct, false, false, false},
    };
    for (const auto& c : cases) {
        f.setMode(c.mode);
        EXPECT_EQ(mode.ruleSelected(), c.rule);
        EXPECT_EQ(mode.globalSelected(), c.global);
        EXPECT_EQ(mode.thumbAtStart(), c.thumbAtStart);
    }
}

TEST(ModeControllerTest, TapChangesOnlyADifferentMode)
{
    DashboardFixture f;
    ModeController mode(*f.container, f.hooks());
    f.setMode(Mode::rule);
    mode.onRuleTap();
    EXPECT_TRUE(f.recorded.modes.isEmpty());
    mode.onGlobalTap();
    EXPECT_EQ(f.recorded.modes, QList<Mode>{Mode::global});

    // From direct, either segment switches.
    f.setMode(Mode::direct);
    mode.onRuleTap();
    // The tap before this changed the mode to rule through the hook, so direct has to be set again
    // for the second segment to start from it too.
    f.setMode(Mode::direct);
    mode.onGlobalTap();
    EXPECT_EQ(f.recorded.modes, (QList<Mode>{Mode::global, Mode::rule, Mode::global}));
}

FixedList<Traffic> samples(const QList<Traffic>& list) { return FixedList<Traffic>(30, list); }

TEST(CoreStatusPillTest, AChangeOfStatusFadesAndScalesTheNewContentInAndTheOldOut)
{
    // Declared first, so that it outlives the pill whose animations it steps.
    ui::ManualAnimationDriver driver;
    DashboardFixture f;
    f.set(providers::coreStatusProvider, CoreStatus::connecting);
    ConnectController controller(*f.container, f.debouncer, f.hooks());
    CoreStatusPill pill(&controller);
    pill.resize(pill.sizeHint());
    pill.show();
    QCoreApplication::processEvents();
    // Takes the first content past the end of its own transition, so that the next change starts
    // from a still picture.
    driver.advance(widgets::ChildSwitcher::kDurationMs + 16);
    // A QPointer turns null when its widget is deleted, which is how the test later sees that the
    // old content is gone.
    QPointer<QWidget> connecting = pill.content()->child();
    ASSERT_TRUE(connecting);
    EXPECT_EQ(CoreStatusPill::statusOf(connecting), CoreStatus::connecting);

    f.set(providers::coreStatusProvider, CoreStatus::connected);
    QWidget* connected = pill.content()->child();
    ASSERT_NE(connected, connecting.data());
    EXPECT_EQ(CoreStatusPill::statusOf(connected), CoreStatus::connected);
    // The width follows the new content at once, while the old one is still fading out; the 28 is
    // what the pill adds around its content.
    EXPECT_EQ(pill.sizeHint().width(), connected->sizeHint().width() + 28) << "the pill fits the new content";
    QCoreApplication::processEvents();
    driver.advance(widgets::ChildSwitcher::kDurationMs / 2);
    // Halfway, both contents exist, the old one first in the list.
    EXPECT_EQ(pill.content()->children(), (QList<QWidget*>{connecting, connected}));
    const widgets::ChildTransform midway = widgets::TransformEffect::of(connected);
    EXPECT_LT(midway.opacity, 1.0);
    EXPECT_LT(midway.scale, 1.0);

    // Half a duration has passed already, so another full one goes beyond the end of the
    // transition. The old widget's deletion may still need the event loop, hence the wait.
    driver.advance(widgets::ChildSwitcher::kDurationMs);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !connecting; }));
    EXPECT_EQ(widgets::TransformEffect::of(connected).opacity, 1.0);
    EXPECT_EQ(widgets::TransformEffect::of(connected).scale, 1.0);

    f.set(providers::coreStatusProvider, CoreStatus::connected);
    EXPECT_EQ(pill.content()->child(), connected) << "the same status keeps its content";
}

TEST(ConnectionPillTest, TextsFromRunTimeAndTheNewestSample)
{
    // Without a run time there is no pill, whatever samples are left over. A run time of 0 does
    // give texts, and an empty sample list then reads as zero speed.
    EXPECT_EQ(connectionPillTexts(std::nullopt, samples({{1, 2}, {3, 4}})), std::nullopt);

    const auto none = connectionPillTexts(0, samples({}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->runTime, QStringLiteral("00:00:00"));
    EXPECT_EQ(none->down, QStringLiteral("0B/s"));
    EXPECT_EQ(none->up, QStringLiteral("0B/s"));

    // A steady speed reads the same at every sample (it read 0 every other sample when samples were subtracted).
    for (const auto& traffics : {samples({{512, 1536 * 1024}}), samples({{512, 1536 * 1024}, {512, 1536 * 1024}}),
                                 samples({{0, 0}, {1000, 0}, {512, 1536 * 1024}})}) {
        // The run time is in milliseconds: 3723000 is 3723 s, or 3600 + 2 * 60 + 3, shown as
        // 01:02:03. Each list ends in the same sample, up 512 and down 1536 * 1024 bytes, which is
        // 1.5 MB, so the earlier samples must not matter.
        const auto moving = connectionPillTexts(3723000, traffics);
        ASSERT_TRUE(moving);
        EXPECT_EQ(moving->runTime, QStringLiteral("01:02:03"));
        EXPECT_EQ(moving->down, QStringLiteral("1.5MB/s"));
        EXPECT_EQ(moving->up, QStringLiteral("512B/s"));
    }

    // A negative sample is raised to 0 in both directions, so the pill can't show a speed below
    // zero.
    const Traffic negative = speedOf(samples({{-5, -5}}));
    EXPECT_EQ(negative.up, 0);
    EXPECT_EQ(negative.down, 0);
}

TEST(ConnectionPillTest, ControllerFollowsTheRunAndTheSamples)
{
    DashboardFixture f;
    ConnectionPillController pill(*f.container);
    int changes = 0;
    QObject::connect(&pill, &ConnectionPillController::changed, [&] { ++changes; });
    EXPECT_EQ(pill.texts(), std::nullopt);
    f.set(providers::runTimeProvider, std::optional<qint64>(1000));
    ASSERT_TRUE(pill.texts());
    EXPECT_EQ(pill.texts()->runTime, QStringLiteral("00:00:01"));
    f.container->notifier(providers::trafficsProvider).addTraffic({0, 0});
    f.container->notifier(providers::trafficsProvider).addTraffic({0, 2048});
    EXPECT_EQ(pill.texts()->down, QStringLiteral("2KB/s"));
    f.set(providers::runTimeProvider, std::optional<qint64>());
    EXPECT_EQ(pill.texts(), std::nullopt);
    // Four writes give three signals: the run starting, the 2048 sample and the run ending. The
    // {0, 0} sample leaves the texts as they were, at 0B/s, and so stays silent.
    EXPECT_EQ(changes, 3);
}

TEST(DashboardLayoutTest, WidthAndLayoutClass)
{
    // A content width of 0 or less counts as unknown and the window's width is taken; if that is 0
    // too, the result is 800, which is not wide. A known content width wins in both directions:
    // 801 is wide in a window of 300, and 800 is not in one of 1200.
    const struct {
        double content, window, width;
        bool wide;
    } cases[] = {
        {0, 0, 800, false}, {-20, 0, 800, false}, {0, 801, 801, true}, {801, 300, 801, true}, {800, 1200, 800, false},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(dashboardWidth(c.content, c.window), c.width);
        EXPECT_EQ(isWideDashboard(dashboardWidth(c.content, c.window)), c.wide);
    }
}

} // namespace
} // namespace korvel::dashboard
