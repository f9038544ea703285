// The home screen's hold on the subscription loader: which panel refresh signals reach it, the 6 s cold start,
// the overlay and its dismissal, and the overlay widget's taps. The loader is the real one over a recording host.

#include "async/completion.h"
#include "pages/home/home_loader_controller.h"
#include "pages/home/home_loading_overlay.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "support/event_wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

// Drives a HomeLoaderController step by step and counts the loads it causes. A test raises a
// signal on the container or moves the manual clock, and a load that starts reaches
// ensureCoreReady of the host, where it is counted; the other overrides give fixed answers, and
// the fetch fails. The container, host and clock belong to the fixture, so they outlive a
// controller built in a test body. A signal may come before or after the controller is built, but
// a gate has to be in place before the load starts.
QCoro::Task<> done() { co_return; }

// Records every load the loader starts (each begins by making the core ready); a held gate keeps it loading.
class RecordingHost : public account::SubscriptionLoaderHost {
public:
    bool signedIn = true;
    int loads = 0;
    // Empty lets a load pass straight through. ensureCoreReady looks at it once on entry, so
    // setting it later does not hold a load already past that point.
    std::optional<Completer<>> gate;
    // Stays at its default here: the signals the tests raise go through the container's notifier.
    providers::PanelRefreshSignalState signal;

    bool loggedIn() const override { return signedIn; }
    bool groupsEmpty() const override { return true; }
    bool hasUrlProfile() const override { return false; }
    providers::SubscriptionStatus status() const override { return {}; }
    void setStatus(providers::SubscriptionStatus) override {}
    providers::PanelRefreshSignalState refreshSignal() const override { return signal; }
    std::optional<SubscribeInfo> cachedSubscribeInfo() const override { return std::nullopt; }
    bool remoteConfigDeclaresTessiv() const override { return false; }
    QCoro::Task<> ensureCoreReady() override
    {
        // Counted before the wait, so a load parked at the gate is already included.
        ++loads;
        if (gate) {
            const Future<> open = gate->future();
            co_await open;
        }
    }
    QCoro::Task<> ensureSessionReady() override { return done(); }
    QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool) override
    {
        throw Error(QStringLiteral("offline"));
        // Never reached, but it makes the function a coroutine: the exception is then kept in the
        // task and surfaces where the loader awaits it, not at the call itself.
        co_return SubscribeInfo{};
    }
    bool isSessionInvalid(const std::exception_ptr&) const override { return false; }
    QCoro::Task<> navigateToLoginAfterSessionExpired() override { return done(); }
    bool updateSubscribeInfo(const SubscribeInfo&) override { return true; }
    providers::SubscriptionStatus statusOf(const SubscribeInfo&) const override { return {}; }
    Profile readSubscriptionProfile() const override { return {}; }
    QCoro::Task<std::optional<Profile>> tryFetchProfileYaml(QString, Profile, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> persistAndApply(Profile) override { return done(); }
    QCoro::Task<> applyCurrentProfile(bool) override { return done(); }
    QCoro::Task<> refreshCampusHosts() override { return done(); }
    QCoro::Task<> deleteSubscriptionProfile() override { return done(); }
    QCoro::Task<bool> runDelayTest() override { co_return false; }
    bool isInitialised() const override { return true; }
};

class HomeLoaderTest : public ::testing::Test {
protected:
    // Runs after the test body's controller is gone but before the host is destroyed, so a load
    // still parked at the gate is released while the host it uses exists.
    ~HomeLoaderTest() override
    {
        if (host.gate) {
            host.gate->complete();
        }
    }
    providers::PanelRefreshSignal& signal() { return container.notifier(providers::panelRefreshSignalProvider); }

    state::Container container;
    RecordingHost host;
    ManualClock clock{1'000'000};
};

TEST_F(HomeLoaderTest, ColdStartLoadsOnceWhenNoSignalCameWithinSixSeconds)
{
    HomeLoaderController controller(container, host, clock);
    controller.firstFrame();
    EXPECT_EQ(host.loads, 0);
    // One millisecond short of the limit, 5,999 of 6,000, must not load; the next millisecond
    // must. The three further periods show that the timer fires once and does not repeat.
    clock.advance(HomeLoaderController::kColdStartMs - 1);
    EXPECT_EQ(host.loads, 0);
    clock.advance(1);
    EXPECT_EQ(host.loads, 1);
    clock.advance(HomeLoaderController::kColdStartMs * 3);
    EXPECT_EQ(host.loads, 1);
}

TEST_F(HomeLoaderTest, ASignalBeforeSixSecondsCancelsTheColdStart)
{
    const struct {
        const char* name;
        void (providers::PanelRefreshSignal::*notify)();
    } cases[] = {
        {"start-up", &providers::PanelRefreshSignal::notifyStartupSessionReady},
        {"login", &providers::PanelRefreshSignal::notifyLoginSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The signal's state lives in the container, so a shared one would hand the first case's
        // signal to the second controller as it is built. The clock can be shared because only
        // elapsed time counts.
        state::Container fresh;
        RecordingHost recording;
        HomeLoaderController controller(fresh, recording, clock);
        clock.advance(1000);
        (fresh.notifier(providers::panelRefreshSignalProvider).*c.notify)();
        EXPECT_EQ(recording.loads, 1);
        EXPECT_FALSE(controller.coldStartArmed());
        // Takes the clock to 7,000 ms after construction, past the moment the cold start would
        // have fired.
        clock.advance(HomeLoaderController::kColdStartMs);
        EXPECT_EQ(recording.loads, 1);
    }
}

TEST_F(HomeLoaderTest, ASignalPresentAtStartIsHandedOverOnceDespiteTheFirstFrameCheck)
{
    signal().notifyLoginSuccess();
    HomeLoaderController controller(container, host, clock);
    EXPECT_EQ(host.loads, 1);
    controller.firstFrame();
    EXPECT_EQ(host.loads, 1);
    // The cold-start timer is armed after the signal, and finds it handled.
    clock.advance(HomeLoaderController::kColdStartMs);
    EXPECT_EQ(host.loads, 1);
}

TEST_F(HomeLoaderTest, SignedOutTheFirstFrameHidesTheOverlayAndTheColdStartDoesNothing)
{
    // Set before the controller is built, so that the first-frame check and the cold start both
    // find the user signed out.
    host.signedIn = false;
    HomeLoaderController controller(container, host, clock);
    controller.firstFrame();
    EXPECT_FALSE(controller.overlay());
    clock.advance(HomeLoaderController::kColdStartMs);
    EXPECT_EQ(host.loads, 0);
}

TEST_F(HomeLoaderTest, TheOverlayShowsWhileLoadingAndADismissalLeavesTheLoadRunning)
{
    // Keeps the load unfinished; without the gate it could end inside the notify call and take the
    // overlay with it before the checks.
    host.gate = Completer<>();
    HomeLoaderController controller(container, host, clock);
    QList<bool> seen;
    QObject::connect(&controller, &HomeLoaderController::overlayChanged, [&](bool shown) { seen << shown; });
    signal().notifyStartupSessionReady();
    EXPECT_TRUE(controller.overlay());
    controller.dismissOverlay();
    EXPECT_FALSE(controller.overlay());
    EXPECT_TRUE(controller.loader().loading());
    // Exactly two changes: shown by the load, hidden by the dismissal. The load still running does
    // not bring the overlay back.
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST_F(HomeLoaderTest, OnlyATapOnTheDimmedAreaAsksToDismiss)
{
    host.gate = Completer<>();
    HomeLoaderController controller(container, host, clock);
    auto* pages = new QWidget;
    HomeLoadingScope scope(pages, controller);
    scope.resize(600, 500);
    scope.show();
    signal().notifyStartupSessionReady();
    ASSERT_TRUE(scope.overlay()->isVisible());
    QWidget* card = scope.overlay()->card();
    // The click goes to the overlay widget itself, not to the card, so the position alone has to
    // tell a tap on the card from one beside it.
    QTest::mouseClick(scope.overlay(), Qt::LeftButton, {}, card->geometry().center());
    EXPECT_TRUE(controller.overlay());
    QTest::mouseClick(scope.overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(controller.overlay());
    EXPECT_FALSE(scope.overlay()->isVisible());
}

} // namespace
} // namespace korvel::home
