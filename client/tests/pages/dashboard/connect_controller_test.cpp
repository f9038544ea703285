/*
 * Checks how the connect button turns provider state into what it shows, and what taps, presses
 * and restarts set off. A test changes state through f.set(), moves f.clock by hand to let the
 * debounce run out, then reads the controller's getters or the calls that the fixture has recorded
 * from its hooks. One controller serves a whole test, so it has to follow changes while alive
 * rather than start afresh from each state.
 */
#include "pages/dashboard/connect_controller.h"

#include "dashboard_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::DashboardFixture;

class ConnectControllerTest : public ::testing::Test {
protected:
    // Built on the first call, so a test can set up state before the controller exists; a test
    // that wants changes seen by a live one calls this first.
    ConnectController& controller()
    {
        if (!_controller) {
            _controller = std::make_unique<ConnectController>(*f.container, f.debouncer, f.hooks());
        }
        return *_controller;
    }

    // Declared before _controller and therefore destroyed after it, as the controller is built
    // from this fixture's container, debouncer and hooks.
    DashboardFixture f;

private:
    std::unique_ptr<ConnectController> _controller;
};

TEST_F(ConnectControllerTest, DiskFollowsInitialisationSubscriptionAndCoreStatus)
{
    // The rows fix which condition wins: nothing to connect comes first (0.75), then not
    // initialised (0.62), then a core that is not connected (0.78). The second row fails the first
    // two and still gives 0.75. The inner label needs initialisation and something to connect, but
    // not a connected core; the message appears only when there is nothing to connect.
    const struct {
        const char* name;
        bool init;
        bool canConnect;
        CoreStatus status;
        double opacity;
        bool enabled;
        std::optional<QString> label;
        bool message;
    } cases[] = {
        {"before start-up, something to connect", false, true, CoreStatus::connected, 0.62, false, std::nullopt, false},
        {"nothing to connect", false, false, CoreStatus::connected, 0.75, false, std::nullopt, true},
        {"initialised but nothing to connect", true, false, CoreStatus::connected, 0.75, false, std::nullopt, true},
        {"ready, core restarting", true, true, CoreStatus::connecting, 0.78, false, QStringLiteral("Click to connect"),
         false},
        {"ready, core down", true, true, CoreStatus::disconnected, 0.78, false, QStringLiteral("Click to connect"),
         false},
        {"ready and connected", true, true, CoreStatus::connected, 1.0, true, QStringLiteral("Click to connect"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.set(providers::initProvider, c.init);
        f.set(f.canConnect, c.canConnect);
        f.set(providers::coreStatusProvider, c.status);
        EXPECT_DOUBLE_EQ(controller().diskOpacity(), c.opacity);
        EXPECT_EQ(controller().enabled(), c.enabled);
        EXPECT_EQ(controller().innerLabel(), c.label);
        EXPECT_EQ(controller().statusMessage().has_value(), c.message);
    }
}

TEST_F(ConnectControllerTest, MessageUnderTheButtonIsTheSubscriptionStatusOrNoPlan)
{
    controller();
    EXPECT_EQ(controller().statusMessage(),
              QStringLiteral("You currently do not have a valid subscription package, please purchase after use"));
    f.set(providers::subscriptionStatusProvider, providers::SubscriptionStatus{false, QStringLiteral("Plan expired")});
    EXPECT_EQ(controller().statusMessage(), QStringLiteral("Plan expired"));
    f.set(f.canConnect, true);
    EXPECT_EQ(controller().statusMessage(), std::nullopt);
}

TEST_F(ConnectControllerTest, RunningShowsTheDisconnectLabel)
{
    f.makeReady();
    f.set(providers::runTimeProvider, std::optional<qint64>(1000));
    EXPECT_TRUE(controller().running());
    EXPECT_TRUE(controller().live());
    EXPECT_EQ(controller().innerLabel(), QStringLiteral("Click to disconnect"));
    EXPECT_EQ(controller().accessibleName(), QStringLiteral("Click to disconnect"));
}

// Every listener repaints on a notification, and the run time changes every second while running.
TEST_F(ConnectControllerTest, NotifiesOnlyWhenWhatItShowsChanges)
{
    f.makeReady();
    QSignalSpy changes(&controller(), &ConnectController::changed);
    const struct {
        const char* name;
        // The presence of a value marks a run, not its size: 0 starts one and nullopt ends it.
        std::optional<qint64> runTime;
        int notifications;
    } steps[] = {
        {"a run starts", 0, 1},
        {"its time goes on", 1000, 0},
        {"and on", 2000, 0},
        {"the run ends", std::nullopt, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        changes.clear();
        f.set(providers::runTimeProvider, step.runTime);
        EXPECT_EQ(changes.count(), step.notifications);
    }
}

TEST_F(ConnectControllerTest, TwoTapsWithinTheDebounceStartOnce)
{
    f.makeReady();
    // The argument says whether a run is on: false asks for a start, which is recorded as
    // updateStatus true.
    controller().tap(false);
    f.clock.advance(200);
    controller().tap(false);
    // The second tap at 200 ms restarts the 300 ms wait, so nothing may come at 499 and one start
    // comes at 500.
    f.clock.advance(299);
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());
    f.clock.advance(1);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});
    f.clock.advance(1000);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});
}

TEST_F(ConnectControllerTest, StopIsImmediateAndCancelsAPendingStart)
{
    f.makeReady();
    controller().tap(false);
    f.clock.advance(100);
    controller().tap(true);
    // Recorded without moving the clock, so a stop skips the debounce. The start, due at 300 ms,
    // must not follow it, or a run would begin after the user asked for none.
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{false});
    f.clock.advance(1000);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{false});
}

TEST_F(ConnectControllerTest, SystemProxyIsSwitchedOnBeforeTheStart)
{
    f.makeReady();
    f.setSystemProxy(false);
    controller().tap(false);
    // The flip happens within tap() itself, ahead of the debounce, so the proxy is on before the
    // start is recorded 300 ms later.
    EXPECT_EQ(f.recorded.systemProxyFlips, 1);
    EXPECT_TRUE(f.container->read(providers::networkSettingProvider).systemProxy);
    f.clock.advance(300);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});

    // Already on: left alone.
    controller().tap(false);
    f.clock.advance(300);
    EXPECT_EQ(f.recorded.systemProxyFlips, 1);
}

TEST_F(ConnectControllerTest, TapWithNothingToConnectShowsTheStatusMessage)
{
    f.set(providers::subscriptionStatusProvider, providers::SubscriptionStatus{false, QStringLiteral("No plan here")});
    controller().tap(false);
    f.clock.advance(1000);
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());
    EXPECT_EQ(f.recorded.notifiers, QList<QString>{QStringLiteral("No plan here")});

    f.set(providers::subscriptionStatusProvider, providers::SubscriptionStatus{});
    controller().tap(false);
    EXPECT_EQ(f.recorded.notifiers.last(),
              QStringLiteral("You currently do not have a valid subscription package, please purchase after use"));
}

TEST_F(ConnectControllerTest, PressCountsOnlyWhileEnabledAndUsesTheRunningFlagShown)
{
    f.set(providers::initProvider, true);
    f.set(f.canConnect, true);
    // A core that is still connecting disables the button, so the press is dropped and not kept
    // for later: the next press gives a single start.
    f.set(providers::coreStatusProvider, CoreStatus::connecting);
    controller().press();
    f.clock.advance(1000);
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());

    f.set(providers::coreStatusProvider, CoreStatus::connected);
    controller().press();
    f.clock.advance(300);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});

    // With a run time set, press() acts on a running state and so stops at once: false is recorded
    // with no clock step.
    f.set(providers::runTimeProvider, std::optional<qint64>(5));
    controller().press();
    EXPECT_EQ(f.recorded.updateStatus, (QList<bool>{true, false}));
}

TEST_F(ConnectControllerTest, AuraRunsOnlyWhileActiveAndReadyWithThePeriodOfTheState)
{
    f.makeReady();
    EXPECT_TRUE(controller().auraRunning());
    EXPECT_EQ(controller().auraPeriodMs(), ConnectController::kIdlePeriodMs);

    f.set(providers::runTimeProvider, std::optional<qint64>(0));
    EXPECT_TRUE(controller().auraRunning());
    EXPECT_EQ(controller().auraPeriodMs(), ConnectController::kLivePeriodMs);

    // The window loses focus while running: the aura stops; on return it runs again at the live period.
    f.set(f.uiActive, false);
    EXPECT_FALSE(controller().auraRunning());
    f.set(f.uiActive, true);
    EXPECT_TRUE(controller().auraRunning());
    EXPECT_EQ(controller().auraPeriodMs(), ConnectController::kLivePeriodMs);

    // Not ready: no motion at all.
    f.set(providers::initProvider, false);
    // The run time is still set and the window active; missing initialisation alone is enough to
    // stop the aura.
    EXPECT_FALSE(controller().auraRunning());
}

TEST_F(ConnectControllerTest, RestartAsksAccordingToTheCoreStatusAndOnlyConfirmRestarts)
{
    controller();
    f.set(providers::coreStatusProvider, CoreStatus::connecting);
    // While the core is connecting, restart() asks nothing and restarts nothing.
    controller().restart();
    EXPECT_TRUE(f.recorded.questions.isEmpty());

    f.set(providers::coreStatusProvider, CoreStatus::connected);
    controller().restart();
    EXPECT_EQ(f.recorded.questions.last(), QStringLiteral("Are you sure you want to force restart the core?"));
    EXPECT_EQ(f.recorded.restarts, 1);

    f.set(providers::coreStatusProvider, CoreStatus::disconnected);
    f.answer = false;
    controller().restart();
    EXPECT_EQ(f.recorded.questions.last(), QStringLiteral("Are you sure you want to restart the core?"));
    // No answer counts as a refusal, like false above: the count stays at 1 from the confirmed
    // restart.
    f.answer = std::nullopt;
    controller().restart();
    EXPECT_EQ(f.recorded.restarts, 1);
}

TEST_F(ConnectControllerTest, StatusPillTexts)
{
    controller();
    // A connected core has no status text, so nullopt and not an empty string is expected.
    const struct {
        CoreStatus status;
        std::optional<QString> text;
    } cases[] = {
        {CoreStatus::connecting, QStringLiteral("Connecting...")},
        {CoreStatus::disconnected, QStringLiteral("Disconnected")},
        {CoreStatus::connected, std::nullopt},
    };
    for (const auto& c : cases) {
        f.set(providers::coreStatusProvider, c.status);
        EXPECT_EQ(controller().coreStatusText(), c.text);
    }
    EXPECT_EQ(controller().versionText(), QStringLiteral("V1.4.2"));
}

} // namespace
} // namespace korvel::dashboard
