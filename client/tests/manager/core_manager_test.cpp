// The core manager between the event hub, the real action objects over the state container, and the real core
// controller (over the in-memory bridge playing the core).

#include "core/core_controller.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "core/desktop/ipc_core_transport.h"
#include "database/database.h"
#include "fake_ipc_bridge.h"
#include "fake_launcher.h"
#include "l10n/app_localizations.h"
#include "manager/core_manager.h"
#include "models/profile.h"
#include "providers/actions/actions.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"
#include "util/debouncer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::manager {
namespace {

using core::testing::FakeIpcBridge;
using core::testing::FakeLauncher;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// The global state as the actions see it; what the manager asks of it goes to the log.
class RecordingShell : public actions::ActionsShell {
public:
    // The log is held by reference and shared with the fixture's state listeners, so calls to the
    // shell and state changes end up in one list in the order they happen. The list has to outlive
    // the shell.
    explicit RecordingShell(QStringList& log) : _log(log) {}

    std::optional<QDateTime> runStartTime() const override { return std::nullopt; }
    bool startupStatus() const override { return false; }
    void setStartupStatus(bool) override {}
    std::optional<SetupState> lastSetupState() const override { return std::nullopt; }
    void setLastSetupState(std::optional<SetupState>) override {}
    QCoro::Task<> handleStart(QList<UpdateTask>) override { co_return; }
    QCoro::Task<> handleStop() override
    {
        // Only notes the call. Any change of run time or status seen in a test therefore comes
        // from the code around the shell, not from here.
        _log << "handleStop";
        co_return;
    }
    void showNotifier(const QString& text) override { _log << "notify " + text; }
    QCoro::Task<> showMessage(QString) override { co_return; }
    QCoro::Task<AuthorizeCode> authorizeCore() override { co_return AuthorizeCode::none; }
    QCoro::Task<> handleExit() override { co_return; }
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString, QString) override { co_return std::nullopt; }
    // Runs the work at once, so a test does not have to bring about a frame before a setup can go
    // on.
    void afterFrame(std::function<void()> fn) override { fn(); }
    Brightness platformBrightness() const override { return Brightness::light; }

private:
    QStringList& _log;
};

class CoreManagerTest : public ::testing::Test {
protected:
    CoreManagerTest()
    {
        // The expected notices are English sentences, so the English texts have to be loaded
        // before an event can produce one.
        l10n::AppLocalizations::load(utils::LocaleParts{"en", std::nullopt, std::nullopt});
        // Plays the core's side: every request is noted by its method name, and three methods get
        // an answer under the id of their request. The rest are merely noted, which is enough for
        // tests that look at what was sent.
        bridge.onRequest = [this](const Json& request) {
            const QString method = qstr(request["method"]);
            methods << method;
            const QString id = qstr(request["id"]);
            if (method == "getExternalProvider") {
                // The name is echoed from the arguments and the count is 1, so a test can tell
                // from the count that the answer has reached the provider list.
                bridge.reply(id, {{"name", request["arguments"]},
                                  {"type", "Proxy"},
                                  {"count", 1},
                                  {"vehicle-type", "HTTP"},
                                  {"update-at", "2024-01-01T00:00:00Z"}});
            } else if (method == "stopListener") {
                bridge.reply(id, true);
            } else if (method == "getProxies") {
                bridge.reply(id, {{"proxies",
                                   {{"Main", {{"name", "Main"}, {"type", "Selector"}, {"all", {"A"}}, {"now", "A"}}},
                                    {"A", {{"name", "A"}, {"type", "Shadowsocks"}}}}},
                                  {"all", {"Main", "A"}}});
            }
        };
        // The core is started before the manager exists, so the manager meets a controller that is
        // already running.
        const Future<> started = controller.lifecycle().start();
        clock.advance(0);
        // These two listeners write state changes into the same log as the shell, which lets a
        // test compare the order of status, stop and run time in one list.
        container.changes(providers::coreStatusProvider, &owner,
                          [this](CoreStatus status) { log << "status " + enumName(status); });
        container.changes(providers::runTimeProvider, &owner, [this](const std::optional<qint64>& time) {
            log << (time ? QStringLiteral("runTime set") : QStringLiteral("runTime none"));
        });
        // The state of a connected run is in place before the manager is made: status connected, a
        // run time set and the core's logs switched on. The manager has to act on the log setting
        // it finds, not just on later changes.
        container.notifier(providers::coreStatusProvider).setState(CoreStatus::connected);
        container.notifier(providers::runTimeProvider).setState(1);
        AppSettingProps settings = container.read(providers::appSettingProvider);
        settings.openLogs = true;
        container.notifier(providers::appSettingProvider).setState(settings);
        // The preparation above has itself been logged by the listeners. Clearing it lets a test
        // compare the whole log with what its own events caused.
        log.clear();
        // The foreground is passed as a question, not as a value, so a test can change the flag
        // after the manager has been built.
        manager = std::make_unique<CoreManager>(actions, events, [this] { return foreground; });
        // Lets queued work run, so that what the manager does on its creation is over before the
        // test body begins.
        QCoreApplication::processEvents();
    }

    ~CoreManagerTest() override
    {
        // The manager goes first, while everything it works with is still there. Closing the
        // controller and settling the database are then awaited, because both are tasks that use
        // members destroyed after this body.
        manager.reset();
        korvel::testing::awaitTask(controller.close());
        korvel::testing::awaitTask(db.settle());
    }

    void send(CoreEventType type, Json data) { events.sendEvent(CoreEvent{type, std::move(data)}); }

    // A connection with the least content a request event needs. The number becomes the id, so
    // connection(7) is "c7" and the order of arrival can be read from the list.
    static Json connection(int n)
    {
        return {{"id", QString("c%1").arg(n).toStdString()},
                {"metadata", Json::object()},
                {"chains", Json::array()},
                {"rule", "MATCH"},
                {"rulePayload", ""},
                {"start", "2024-01-01T00:00:00Z"}};
    }

    QStringList requestIds()
    {
        QStringList ids;
        for (const TrackerInfo& request : container.read(providers::requestsProvider).list()) {
            ids << request.id;
        }
        return ids;
    }

    QStringList logLines()
    {
        QStringList lines;
        for (const Log& line : container.read(providers::logsProvider).list()) {
            lines << line.payload;
        }
        return lines;
    }

    // The order of these members is the order of construction, and later ones take references to
    // earlier ones: the bridge needs the clock, the launcher the bridge, the shell the log, and
    // the actions nearly all of them. Moving a member up can leave it with a reference to
    // something not yet built.
    QTemporaryDir home;
    AppPath paths{AppPath::Dirs{home.path(), home.path(), home.path(), home.path()}};
    ManualClock clock;
    Debouncer debouncer{clock};
    FakeIpcBridge bridge{clock};
    QStringList launcherLog;
    FakeLauncher launcher{bridge, launcherLog};
    QStringList methods;
    core::CoreEventManager events;
    // The lifecycle gets a factory instead of a transport and so makes one when it needs it, over
    // the fake bridge and the manual clock.
    core::CoreController controller{
        std::make_unique<core::DesktopCoreLifecycle>(
            [this] { return std::make_unique<core::IPCCoreTransport>(kPipe, bridge, clock); }, launcher.resolver(),
            clock),
        events, paths, clock};
    storage::Preferences preferences{paths.sharedPreferencesPath()};
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure{preferences, cipher};
    // Both callbacks finish at once, the first with true and the second reporting success, so the
    // database needs no outside storage for this flag.
    database::Database db{paths.databasePath(),
                          database::SanitizedFlag{
                              [](QString) -> QCoro::Task<std::optional<bool>> { co_return std::optional<bool>(true); },
                              [](QString, bool) -> QCoro::Task<bool> { co_return true; }}};
    ProfileFiles profileFiles{ProfileServices{}, clock};
    QStringList log;
    RecordingShell shell{log};
    bool foreground = true;
    // Code that reads these providers gets the fixture's own database, clock and debouncer. Delays
    // therefore pass only when a test advances the clock.
    state::Container container{QList<state::Override>{providers::databaseProvider.overrideWithValue(&db),
                                                      providers::clockProvider.overrideWithValue(&clock),
                                                      providers::debouncerProvider.overrideWithValue(&debouncer)}};
    QObject owner;
    actions::Actions actions{actions::ActionServices{
        container, controller, profileFiles, preferences, secure, db, paths, debouncer, clock, shell,
        []() -> const l10n::AppLocalizations& { return *l10n::AppLocalizations::current(); }, QStringLiteral("1.0.0")}};
    // Held by pointer because it must be built after the state is prepared and because one test
    // destroys it halfway.
    std::unique_ptr<CoreManager> manager;
};

TEST_F(CoreManagerTest, ConnectionBurstsAreFlushedByCountOrAfter300Ms)
{
    // The clock stands still during the loop, so whatever appears is flushed by count: 100
    // requests show at once, then 200, while the last 50 wait for the timer.
    for (int i = 1; i <= 250; ++i) {
        send(CoreEventType::request, connection(i));
        if (i == 100 || i == 200) {
            EXPECT_EQ(requestIds().size(), i);
        }
    }
    EXPECT_EQ(requestIds().size(), 200);
    // The remaining 50 are still held back at 299 ms and arrive at 300 ms. The last id shows that
    // they keep their order.
    clock.advance(299);
    EXPECT_EQ(requestIds().size(), 200);
    clock.advance(1);
    ASSERT_EQ(requestIds().size(), 250);
    EXPECT_EQ(requestIds().last(), "c250");
}

TEST_F(CoreManagerTest, ACrashEndsOnlyAConnectedRun)
{
    // A crash reported while still connecting must change nothing. The log is cleared after the
    // status is set because the listener has noted that change too.
    container.notifier(providers::coreStatusProvider).setState(CoreStatus::connecting);
    log.clear();
    send(CoreEventType::crash, "core done");
    EXPECT_TRUE(log.isEmpty());

    container.notifier(providers::coreStatusProvider).setState(CoreStatus::connected);
    log.clear();
    // In the background the crash ends the run in the same way but raises no notice, so the
    // expected log has no "notify" entry.
    foreground = false;
    send(CoreEventType::crash, "core done");
    // Closing the connection goes through tasks and ends some time after the event, so the checks
    // wait for it.
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return !controller.isConnected(); }));
    EXPECT_EQ(log, (QStringList{"status disconnected", "handleStop", "runTime none"}));
    EXPECT_TRUE(methods.contains("stopListener"));
    EXPECT_EQ(controller.lifecycle().state().phase, core::DesktopCorePhase::idle);
}

TEST_F(CoreManagerTest, ACrashInTheForegroundIsShown)
{
    // The foreground flag is true by default. The notice comes last, after the status, the stop
    // and the run time have been dealt with.
    send(CoreEventType::crash, "core done");
    EXPECT_EQ(log, (QStringList{"status disconnected", "handleStop", "runTime none", "notify core done"}));
}

TEST_F(CoreManagerTest, ErrorLogsAreShownExceptTheMissingConfigurationNoise)
{
    const std::pair<const char*, QStringList> cases[] = {
        // Stored masked; the noise is recognised before the masking hides the file names.
        {"Configuration FILE /tmp/x.yaml Is Empty", {}},
        {"stat /home/u/config.yaml: no such file or directory", {}},
        {"dial failed", {"notify dial failed"}},
    };
    QStringList stored;
    for (const auto& [payload, shown] : cases) {
        SCOPED_TRACE(payload);
        log.clear();
        // Each payload is sent at error level, so the text alone decides whether it is shown. The
        // first one also mixes upper and lower case, which must not keep it from being recognised.
        send(CoreEventType::log, {{"LogLevel", "error"}, {"Payload", payload}});
        EXPECT_EQ(log, shown);
    }
    log.clear();
    // The same text as the error shown above, now at info level: it is stored but not shown.
    send(CoreEventType::log, {{"LogLevel", "info"}, {"Payload", "dial failed"}});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(logLines(), (QStringList{"Configuration FILE /tmp/**** Is Empty",
                                       "stat /home/u/****: no such file or directory", "dial failed", "dial failed"}));
}

TEST_F(CoreManagerTest, GeoUpdatesAreShownAndFlagged)
{
    const auto updating = [this](const char* key) { return container.read(providers::isUpdatingProvider(key)); };
    // The event says "geo-ip", the flag is kept under GEOIP: spellings are brought to one form, so
    // the end of the update below clears the same flag.
    send(CoreEventType::geoUpdate, {{"type", "geo-ip"}, {"updating", true}});
    EXPECT_TRUE(updating("geo_resource_GEOIP"));
    // An end that is both skipped and failed gives two notices, first that the resource is up to
    // date, then the error text.
    send(CoreEventType::geoUpdate, {{"type", "GEOIP"}, {"updating", false}, {"skipped", true}, {"error", "offline"}});
    EXPECT_FALSE(updating("geo_resource_GEOIP"));
    // No start was reported for ASN. Its end is still announced, and the flag simply stays false.
    send(CoreEventType::geoUpdate, {{"type", "ASN"}, {"updating", false}});
    EXPECT_FALSE(updating("geo_resource_ASN"));
    EXPECT_EQ(log, (QStringList{"notify Updating GEOIP...", "notify GEOIP is up to date", "notify offline",
                                "notify ASN updated"}));
}

TEST_F(CoreManagerTest, DelaysAndLoadedProvidersUpdateTheGroupsAfterAQuietSpell)
{
    const auto groupReloads = [this] { return methods.count("getProxies"); };
    send(CoreEventType::delay, {{"name", "JP"}, {"url", "http://t"}, {"value", 80}});
    clock.advance(4'000);
    // The second delay restarts the quiet spell: 4000 + 5000 ms, plus 600 ms for the reload, makes
    // 9600. The clock is at 9599 for the check that finds no reload, and the last millisecond
    // brings it. Counted from the first delay, the reload would have come at 5600.
    send(CoreEventType::delay, {{"name", "US"}, {"url", "http://t"}, {"value", 90}});
    // The delays themselves are not held back: both can be read before the quiet spell is over.
    const DelayMap delays = container.read(providers::delayDataSourceProvider);
    const auto* byProxy = delays.find("http://t");
    ASSERT_TRUE(byProxy);
    EXPECT_EQ(byProxy->find("JP")->value_or(0), 80);
    EXPECT_EQ(byProxy->find("US")->value_or(0), 90);
    clock.advance(4'999);
    clock.advance(600); // the group reload's own debounce
    EXPECT_EQ(groupReloads(), 0);
    clock.advance(1);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return groupReloads() == 1; }));

    ExternalProvider extra;
    extra.name = "extra";
    // The provider has to be in the list before its event arrives, since the answer is looked for
    // in the first entry.
    container.notifier(providers::providersProvider).setState({extra});
    send(CoreEventType::loaded, "extra");
    // Waits for the bridge's answer to land before the clock moves on to the group reload.
    ASSERT_TRUE(korvel::testing::waitUntil(
        [this] { return container.read(providers::providersProvider).value(0).count == 1; }));
    clock.advance(kEventDebounceMs + 600);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return groupReloads() == 2; }));
}

TEST_F(CoreManagerTest, StateChangesBecomeSetupsConfigUpdatesAndLogSwitches)
{
    EXPECT_EQ(methods, QStringList{"startLog"}); // applied once at once

    AppSettingProps settings = container.read(providers::appSettingProvider);
    settings.openLogs = false;
    container.notifier(providers::appSettingProvider).setState(settings);
    // Waiting for a size of two also shows that nothing else was sent between startLog and
    // stopLog.
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return methods.size() == 2; }));
    EXPECT_EQ(methods.last(), "stopLog");

    // Only a change of what the core takes live reaches it, once per debounce.
    auto& patch = container.notifier(providers::patchClashConfigProvider);
    ClashConfig config = patch.state();
    // This setting is not among those the core takes live. The 600 ms that follow would be enough
    // for an update to go out, and the count of one below proves that none did.
    config.keepAliveInterval += 1;
    patch.setState(config);
    clock.advance(600);
    config.mixedPort = 7891;
    patch.setState(config);
    clock.advance(300);
    // Comes 300 ms after the port change and restarts the wait, so both changes travel in a single
    // request, which is why the port and the LAN flag are checked in the same message.
    config.allowLan = !config.allowLan;
    patch.setState(config);
    clock.advance(600);
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return methods.contains("updateConfig"); }));
    EXPECT_EQ(methods.count("updateConfig"), 1);
    for (const Json& request : bridge.written) {
        if (request["method"] == "updateConfig") {
            EXPECT_EQ(request["arguments"]["mixed-port"], 7891);
            EXPECT_EQ(request["arguments"]["allow-lan"], config.allowLan);
        }
    }

    // A new current profile is set up after the next frame, which starts the run's lists afresh.
    container.notifier(providers::initProvider).setState(true);
    // A marker: setting up the profile empties the log list, so its disappearance shows that the
    // setup has run.
    container.notifier(providers::logsProvider).addLog(Log::app("before"));
    container.notifier(providers::currentProfileIdProvider).setState(3);
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return logLines().isEmpty(); }));
    EXPECT_EQ(container.read(providers::currentSetupStateProvider)->profileId, 3);
}

TEST_F(CoreManagerTest, AGoneManagerHearsNothing)
{
    // One request is left waiting in the batch and a profile change is still to be acted on when
    // the manager is destroyed. Neither may take effect afterwards.
    send(CoreEventType::request, connection(1));
    container.notifier(providers::initProvider).setState(true);
    container.notifier(providers::logsProvider).addLog(Log::app("before"));
    container.notifier(providers::currentProfileIdProvider).setState(3);
    manager.reset();
    // The derived state has to show profile 3 first. Otherwise the checks below could pass merely
    // because the change had not come through yet.
    ASSERT_TRUE(korvel::testing::waitUntil([this] {
        const std::optional<SetupState> state = container.read(providers::currentSetupStateProvider);
        return state && state->profileId == 3;
    }));
    QCoreApplication::processEvents();
    // Passes the time at which the batch would have been flushed, so a timer that survived the
    // manager would add "c1" to the list.
    clock.advance(kRequestFlushMs);
    log.clear();
    send(CoreEventType::crash, "core done");
    EXPECT_TRUE(requestIds().isEmpty());
    EXPECT_TRUE(log.isEmpty());
    // The marker is still there, so no setup has started the lists afresh.
    EXPECT_EQ(logLines(), QStringList{"before"});
}

} // namespace
} // namespace korvel::manager
