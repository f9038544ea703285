/*
 * Runs SystemAction against fakes that record its calls, with time moved by hand. A test builds
 * the action alone in Fixture, with null for three of its parts, or takes it from a whole
 * Application. Exit sequences are started, not awaited, and advanceUntil then moves the
 * ManualClock until the counted forced exit shows. Results are read back from the provider
 * container, the saved preferences or what the fakes recorded.
 */
#include "app/system_action.h"

#include "app/application.h"
#include "app/desktop_hosts.h"
#include "app/global_state.h"
#include "async/clock.h"
#include "async/completion.h"
#include "core/network_cleanup.h"
#include "core/state_file_system_proxy.h"
#include "core/system_proxy.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"
#include "support/event_wait.h"
#include "util/debouncer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::app {
namespace {

// Both calls finish at once, so the log keeps the order in which they were asked for and no test
// waits on the window.
struct RecordingWindow : WindowControl {
    QStringList log;
    QCoro::Task<> show() override
    {
        log << QStringLiteral("show");
        co_return;
    }
    QCoro::Task<> hide() override
    {
        log << QStringLiteral("hide");
        co_return;
    }
};

struct RecordingTray : TrayControl {
    QList<TrayState> updates;
    int destroyed = 0;
    // When set, destroy() counts the call and then waits on never, so a test can have a tray that
    // does not answer and still see that it was asked.
    bool hangDestroy = false;
    Completer<> never;
    QCoro::Task<> update(TrayState state) override
    {
        updates << state;
        co_return;
    }
    QCoro::Task<> destroy() override
    {
        ++destroyed;
        if (hangDestroy) {
            co_await never.future();
        }
    }
};

// A system proxy on the client's default port whose clearing never answers: a hanging native call.
struct HangingProxy : core::SystemProxy {
    Completer<bool> never;
    int stops = 0;
    QCoro::Task<bool> startProxy(int, QStringList) override { co_return true; }
    QCoro::Task<bool> stopProxy() override
    {
        // Counted before the wait, so an attempt that is given up on still shows.
        ++stops;
        const bool done = co_await never.future();
        co_return done;
    }
    QCoro::Task<std::optional<int>> loopbackPort() override { co_return 7892; }
};

// Advances the clock a step at a time until done or the limit; the time it took.
qint64 advanceUntil(ManualClock& clock, const std::function<bool()>& done, qint64 limitMs, qint64 stepMs = 50)
{
    qint64 spent = 0;
    // Settling before the first check lets a condition that needs no time be met with 0 ms spent.
    testing::settle(5);
    // The limit is tested before each step, so the result can pass it by less than one step: a
    // limit of 120 with steps of 50 ends at 150. Reaching the limit is not reported, so a caller
    // that depends on the condition checks it again.
    while (!done() && spent < limitMs) {
        clock.advance(stepMs);
        spent += stepMs;
        testing::settle(2);
    }
    return spent;
}

// A global state with a container, and a system action without core over the given proxy.
struct Fixture {
    // The order of the members matters: action takes pointers to global, cleanup and clock, and a
    // callback that writes forcedExits. Standing last, it is built after them and destroyed before
    // them, and before the window and tray set on it.
    ManualClock clock;
    Debouncer debouncer{clock};
    GlobalState global{clock};
    core::NetworkCleanup cleanup;
    RecordingWindow window;
    RecordingTray tray;
    int forcedExits = 0;
    SystemAction action;

    explicit Fixture(core::SystemProxy* proxy, const QString& home, Config config = {})
        : cleanup(proxy, home, [] { return noFlush(); }),
          action(SystemActionParts{&global, nullptr, &cleanup, nullptr, nullptr, &clock, [this] { ++forcedExits; }})
    {
        global.initContainer(AppState{}, config,
                             {providers::debouncerProvider.overrideWithValue(&debouncer),
                              providers::clockProvider.overrideWithValue(static_cast<Clock*>(&clock))});
        action.setWindow(&window);
        action.setTray(&tray);
    }

    static QCoro::Task<> noFlush() { co_return; }
};

TEST(SystemAction, AHangingFinalProxyClearCannotHoldTheProcessPastTheWatchdog)
{
    QTemporaryDir home;
    HangingProxy proxy;
    Fixture f(&proxy, home.path());
    f.tray.hangDestroy = true;
    auto exit = testing::start(f.action.handleExit());
    // Already true before the clock has moved.
    EXPECT_TRUE(f.action.isExiting());
    // Time is counted in whole steps of 50 ms, so the bound below leaves 100 ms, two steps, over
    // the sum of the two limits.
    const qint64 spent = advanceUntil(
        f.clock, [&] { return f.forcedExits > 0; }, 10'000);
    EXPECT_EQ(f.forcedExits, 1);
    // Cleanup's clear (800 ms), then the final clear's own limit; well inside the 8 s watchdog.
    EXPECT_LE(spent, SystemAction::kProxyClearLimitMs + SystemAction::kFinalProxyClearLimitMs + 100);
    EXPECT_EQ(proxy.stops, 2);
    EXPECT_EQ(f.window.log, QStringList{QStringLiteral("hide")});
    EXPECT_EQ(f.tray.destroyed, 1);
    // A second request joins the running sequence.
    auto again = testing::start(f.action.handleExit());
    advanceUntil(
        f.clock, [&] { return exit->done && again->done; }, 10'000);
    // The joined request finished with the first and forced no second exit.
    EXPECT_EQ(f.forcedExits, 1);
    // The hanging calls answer at last, so that the steps given up on end with the test.
    f.tray.never.complete();
    proxy.never.complete(false);
    // The condition is never met, so this runs the full 1'000 ms in 20 steps, time for the
    // released coroutines to finish while the fixture still exists.
    advanceUntil(
        f.clock, [] { return false; }, 1'000);
    EXPECT_EQ(f.forcedExits, 1);
}

TEST(SystemAction, ExitClearsTheClientsSystemProxy)
{
    QTemporaryDir home;
    core::StateFileSystemProxy proxy(home.path());
    Fixture f(&proxy, home.path());
    // These two asserts make sure there is a proxy to clear; without them the nullopt after the
    // exit would prove nothing.
    ASSERT_TRUE(testing::awaitTask(f.cleanup.startSystemProxy(7892, {})));
    ASSERT_EQ(testing::awaitTask(proxy.loopbackPort()), 7892);
    auto exit = testing::start(f.action.handleExit());
    advanceUntil(
        f.clock, [&] { return f.forcedExits > 0; }, 10'000);
    EXPECT_EQ(f.forcedExits, 1);
    EXPECT_EQ(testing::awaitTask(proxy.loopbackPort()), std::nullopt);
    EXPECT_FALSE(f.cleanup.hasStaleProxyMarker());
}

// An application over a temporary home and a manual clock, whose forced exits are counted.
struct ExitRig {
    ExitRig()
    {
        ApplicationOptions options;
        options.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
        options.clock = &clock;
        options.forceExit = [this] { ++forcedExits; };
        app = std::make_unique<Application>(std::move(options));
        app->globalState().initContainer(AppState{}, Config{}, {});
    }

    // The directory, the clock and the counter are declared before app, so they outlive the
    // application that uses them.
    QTemporaryDir home;
    ManualClock clock;
    int forcedExits = 0;
    std::unique_ptr<Application> app;
};

// A setting changed just before quitting is written at exit, not lost with its debounced save.
TEST(SystemAction, ExitWritesTheSettingsAsTheyAre)
{
    ExitRig rig;
    ManualClock& clock = rig.clock;
    int& forcedExits = rig.forcedExits;
    Application& application = *rig.app;
    state::Container& container = application.globalState().container();
    AppSettingProps settings = container.read(providers::appSettingProvider);
    // Flipped rather than set, so the value differs from the initial one whatever the default is.
    settings.onlyStatisticsProxy = !settings.onlyStatisticsProxy;
    container.notifier(providers::appSettingProvider).setState(settings);

    auto exit = testing::start(application.systemAction().handleExit());
    advanceUntil(
        clock, [&] { return forcedExits > 0; }, 10'000);
    // The whole stored configuration is compared, so a save taken before the change would differ
    // in onlyStatisticsProxy.
    EXPECT_EQ(testing::awaitTask(application.preferences().getConfigMap()),
              toJson(container.read(providers::configProvider)));
}

TEST(SystemAction, ClosingHidesOrExitsByTheMinimizeOnExitSetting)
{
    ExitRig rig;
    ManualClock& clock = rig.clock;
    int& forcedExits = rig.forcedExits;
    Application& application = *rig.app;
    RecordingWindow window;
    application.systemAction().setWindow(&window);

    state::Container& container = application.globalState().container();
    // The first half relies on this default; the assert ends the test here if it changes.
    ASSERT_TRUE(container.read(providers::appSettingProvider).minimizeOnExit);
    testing::awaitTask(application.systemAction().handleClose());
    EXPECT_EQ(window.log, QStringList{QStringLiteral("hide")});
    EXPECT_FALSE(application.systemAction().isExiting());
    // The whole configuration was saved on the way.
    EXPECT_TRUE(testing::awaitTask(application.preferences().getConfigMap()).has_value());

    AppSettingProps settings = container.read(providers::appSettingProvider);
    settings.minimizeOnExit = false;
    container.notifier(providers::appSettingProvider).setState(settings);
    // Started and not awaited, since closing now runs the exit sequence, which needs the clock
    // moved.
    auto close = testing::start(application.systemAction().handleClose());
    advanceUntil(
        clock, [&] { return forcedExits > 0; }, 10'000);
    EXPECT_EQ(forcedExits, 1);
    EXPECT_TRUE(application.systemAction().isExiting());
    // The window is declared after rig and so is destroyed first; the action must not keep its
    // address.
    application.systemAction().setWindow(nullptr);
}

TEST(SystemAction, SwitchesFlipOnlyTheirOwnSetting)
{
    QTemporaryDir home;
    Config config;
    config.patchClashConfig.tun.enable = false;
    // With these fields filled, comparing the whole ClashConfig below shows whether updateTun()
    // lost them while flipping enable.
    config.patchClashConfig.tun.device = QStringLiteral("utun9");
    config.patchClashConfig.tun.dnsHijack = {QStringLiteral("1.1.1.1:53")};
    Fixture f(nullptr, home.path(), config);
    state::Container& container = f.global.container();

    f.action.updateTun();
    ClashConfig expected = config.patchClashConfig;
    expected.tun.enable = true;
    EXPECT_EQ(container.read(providers::patchClashConfigProvider), expected);

    f.action.updateSystemProxy();
    EXPECT_EQ(container.read(providers::networkSettingProvider).systemProxy, !config.networkProps.systemProxy);
    f.action.updateAutoLaunch();
    EXPECT_EQ(container.read(providers::appSettingProvider).autoLaunch, !config.appSettingProps.autoLaunch);
}

TEST(SystemAction, OnlyTheLastLocalAddressRequestWrites)
{
    QTemporaryDir home;
    Fixture f(nullptr, home.path());
    int lookups = 0;
    // The address carries the number of its lookup, so the final value tells which lookup wrote
    // it.
    f.action.setLocalIpLookup([&lookups] {
        ++lookups;
        return QStringLiteral("192.168.1.%1").arg(lookups);
    });
    state::Container& container = f.global.container();
    container.notifier(providers::localIpProvider).setState(QStringLiteral("10.0.0.1"));
    auto first = testing::start(f.action.updateLocalIp());
    EXPECT_EQ(container.read(providers::localIpProvider), std::nullopt);
    f.clock.advance(100);
    auto second = testing::start(f.action.updateLocalIp());
    // The clock now stands kLocalIpDelayMs past the second request and 100 ms more past the first.
    // The single lookup shows that the first request ended without one, so the address ends in 1.
    f.clock.advance(SystemAction::kLocalIpDelayMs);
    ASSERT_TRUE(testing::waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(container.read(providers::localIpProvider), QStringLiteral("192.168.1.1"));
}

TEST(SystemAction, UpdateTrayHandsTheCurrentTrayState)
{
    QTemporaryDir home;
    ManualClock clock;
    ApplicationOptions options;
    options.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
    options.clock = &clock;
    Application application(std::move(options));
    Config config;
    config.patchClashConfig.mixedPort = 7777;
    application.globalState().initContainer(AppState{}, config,
                                            {providers::databaseProvider.overrideWithValue(&application.database())});
    RecordingTray tray;
    application.systemAction().setTray(&tray);
    testing::awaitTask(application.systemAction().updateTray());
    // The tray is destroyed before the application, so its address is taken back here.
    application.systemAction().setTray(nullptr);
    ASSERT_EQ(tray.updates.size(), 1);
    EXPECT_EQ(tray.updates[0].port, 7777);
    EXPECT_FALSE(tray.updates[0].isStart);
    // The settings read on the side wait for the preferences' load: it ends before the application goes.
    EXPECT_TRUE(testing::awaitTask(application.preferences().isInit()));
}

} // namespace
} // namespace korvel::app
