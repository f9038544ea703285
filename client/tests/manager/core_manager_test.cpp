// The core manager between the event hub, a recorded application host and the real core controller (over the
// in-memory bridge playing the core).

#include "fake_ipc_bridge.h"
#include "fake_launcher.h"
#include "l10n/app_localizations.h"
#include "manager/core_manager.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::manager {
namespace {

using core::testing::FakeIpcBridge;
using core::testing::FakeLauncher;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// The application as the manager sees it; every change it is asked for goes to the log.
class RecordingHost : public QObject, public CoreManagerHost {
    Q_OBJECT
public:
    void addLog(const Log& log) override { record("log " + log.payload); }
    void addRequest(const TrackerInfo& connection) override { requests << connection.id; }
    void setDelay(const Delay& delay) override { record("delay " + delay.name); }
    void updateGroupsDebounce() override { record("updateGroups"); }
    void setProvider(const ExternalProvider& provider) override { record("provider " + provider.name); }
    CoreStatus coreStatus() const override { return status; }
    void setCoreStatus(CoreStatus next) override
    {
        status = next;
        record("status " + enumName(next));
    }
    QCoro::Task<> handleStop() override
    {
        record("handleStop");
        co_return;
    }
    void clearRunTime() override { record("runTime none"); }
    void showNotifier(const QString& text) override { record("notify " + text); }
    void showScreenNotifier(const QString& text) override { record("screen " + text); }
    bool isForeground() const override { return foreground; }
    void setUpdating(const QString& key, bool updating) override
    {
        record(QStringLiteral("updating %1 %2").arg(key).arg(updating));
    }
    void fullSetup() override { record("fullSetup"); }
    void updateConfigDebounce() override { record("updateConfig"); }

    QMetaObject::Connection watchProfileId(QObject* context, std::function<void(std::optional<qint64>)> fn) override
    {
        return connect(this, &RecordingHost::profileIdChanged, context, fn);
    }
    UpdateParams updateParams() const override { return params; }
    QMetaObject::Connection watchUpdateParams(QObject* context, std::function<void(const UpdateParams&)> fn) override
    {
        return connect(this, &RecordingHost::updateParamsChanged, context, fn);
    }
    bool openLogs() const override { return logsOpen; }
    QMetaObject::Connection watchOpenLogs(QObject* context, std::function<void(bool)> fn) override
    {
        return connect(this, &RecordingHost::openLogsChanged, context, fn);
    }

    QStringList log;
    QStringList requests;
    CoreStatus status = CoreStatus::connected;
    bool foreground = true;
    UpdateParams params;
    bool logsOpen = true;

signals:
    void profileIdChanged(std::optional<qint64> id);
    void updateParamsChanged(const UpdateParams& params);
    void openLogsChanged(bool open);

private:
    void record(const QString& line) { log << line; }
};

class CoreManagerTest : public ::testing::Test {
protected:
    CoreManagerTest()
    {
        l10n::AppLocalizations::load(utils::LocaleParts{"en", std::nullopt, std::nullopt});
        bridge.onRequest = [this](const Json& request) {
            const QString method = qstr(request["method"]);
            methods << method;
            const QString id = qstr(request["id"]);
            if (method == "getExternalProvider") {
                bridge.reply(id, {{"name", request["arguments"]},
                                  {"type", "Proxy"},
                                  {"count", 1},
                                  {"vehicle-type", "HTTP"},
                                  {"update-at", "2024-01-01T00:00:00Z"}});
            } else if (method == "stopListener") {
                bridge.reply(id, true);
            }
        };
        const Future<> started = controller.lifecycle().start();
        clock.advance(0);
        manager = std::make_unique<CoreManager>(host, controller, events, debouncer, clock);
        QCoreApplication::processEvents();
    }

    ~CoreManagerTest() override
    {
        manager.reset();
        korvel::testing::awaitTask(controller.close());
    }

    void send(CoreEventType type, Json data) { events.sendEvent(CoreEvent{type, std::move(data)}); }

    static Json connection(int n)
    {
        return {{"id", QString("c%1").arg(n).toStdString()},
                {"metadata", Json::object()},
                {"chains", Json::array()},
                {"rule", "MATCH"},
                {"rulePayload", ""},
                {"start", "2024-01-01T00:00:00Z"}};
    }

    QTemporaryDir home;
    AppPath paths{AppPath::Dirs{home.path(), home.path(), home.path(), home.path()}};
    ManualClock clock;
    Debouncer debouncer{clock};
    FakeIpcBridge bridge{clock};
    QStringList launcherLog;
    FakeLauncher launcher{bridge, launcherLog};
    QStringList methods;
    core::CoreEventManager events;
    core::CoreController controller{
        std::make_unique<core::DesktopCoreLifecycle>(
            [this] { return std::make_unique<core::IPCCoreTransport>(kPipe, bridge, clock); }, launcher.resolver(),
            clock),
        events, paths, clock};
    RecordingHost host;
    std::unique_ptr<CoreManager> manager;
};

TEST_F(CoreManagerTest, ConnectionBurstsAreFlushedByCountOrAfter300Ms)
{
    for (int i = 1; i <= 250; ++i) {
        send(CoreEventType::request, connection(i));
        if (i == 100 || i == 200) {
            EXPECT_EQ(host.requests.size(), i);
        }
    }
    EXPECT_EQ(host.requests.size(), 200);
    clock.advance(299);
    EXPECT_EQ(host.requests.size(), 200);
    clock.advance(1);
    ASSERT_EQ(host.requests.size(), 250);
    EXPECT_EQ(host.requests.last(), "c250");
}

TEST_F(CoreManagerTest, ACrashEndsOnlyAConnectedRun)
{
    host.status = CoreStatus::connecting;
    send(CoreEventType::crash, "core done");
    EXPECT_TRUE(host.log.isEmpty());

    host.status = CoreStatus::connected;
    host.foreground = false;
    send(CoreEventType::crash, "core done");
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return !controller.isConnected(); }));
    EXPECT_EQ(host.log, (QStringList{"status disconnected", "handleStop", "runTime none"}));
    EXPECT_TRUE(methods.contains("stopListener"));
    EXPECT_EQ(controller.lifecycle().state().phase, core::DesktopCorePhase::idle);
}

TEST_F(CoreManagerTest, ACrashInTheForegroundIsShown)
{
    send(CoreEventType::crash, "core done");
    EXPECT_EQ(host.log, (QStringList{"status disconnected", "handleStop", "runTime none", "screen core done"}));
}

TEST_F(CoreManagerTest, ErrorLogsAreShownExceptTheMissingConfigurationNoise)
{
    const std::pair<const char*, QStringList> cases[] = {
        // Stored masked; the noise is recognised before the masking hides the file names.
        {"Configuration FILE /tmp/x.yaml Is Empty", {"log Configuration FILE /tmp/**** Is Empty"}},
        {"stat /home/u/config.yaml: no such file or directory", {"log stat /home/u/****: no such file or directory"}},
        {"dial failed", {"log dial failed", "notify dial failed"}},
    };
    for (const auto& [payload, expected] : cases) {
        SCOPED_TRACE(payload);
        host.log.clear();
        send(CoreEventType::log, {{"LogLevel", "error"}, {"Payload", payload}});
        EXPECT_EQ(host.log, expected);
    }
    host.log.clear();
    send(CoreEventType::log, {{"LogLevel", "info"}, {"Payload", "dial failed"}});
    EXPECT_EQ(host.log, QStringList{"log dial failed"});
}

TEST_F(CoreManagerTest, GeoUpdatesAreShownAndFlagged)
{
    send(CoreEventType::geoUpdate, {{"type", "geo-ip"}, {"updating", true}});
    send(CoreEventType::geoUpdate, {{"type", "GEOIP"}, {"updating", false}, {"skipped", true}, {"error", "offline"}});
    send(CoreEventType::geoUpdate, {{"type", "ASN"}, {"updating", false}});
    EXPECT_EQ(host.log, (QStringList{"notify Updating GEOIP...", "updating geo_resource_GEOIP 1",
                                     "notify GEOIP is up to date", "updating geo_resource_GEOIP 0", "notify offline",
                                     "notify ASN updated", "updating geo_resource_ASN 0"}));
}

TEST_F(CoreManagerTest, DelaysAndLoadedProvidersUpdateTheGroupsAfterAQuietSpell)
{
    send(CoreEventType::delay, {{"name", "JP"}, {"url", "http://t"}, {"value", 80}});
    clock.advance(4'000);
    send(CoreEventType::delay, {{"name", "US"}, {"url", "http://t"}, {"value", 90}});
    clock.advance(4'999);
    EXPECT_EQ(host.log, (QStringList{"delay JP", "delay US"}));
    clock.advance(1);
    EXPECT_EQ(host.log.last(), "updateGroups");

    host.log.clear();
    send(CoreEventType::loaded, "extra");
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return !host.log.isEmpty(); }));
    EXPECT_EQ(host.log, QStringList{"provider extra"});
    clock.advance(kEventDebounceMs);
    EXPECT_EQ(host.log, (QStringList{"provider extra", "updateGroups"}));
}

TEST_F(CoreManagerTest, StateChangesBecomeSetupsConfigUpdatesAndLogSwitches)
{
    EXPECT_EQ(methods, QStringList{"startLog"}); // applied once at once

    emit host.openLogsChanged(false);
    emit host.updateParamsChanged(host.params); // the same value
    UpdateParams changed = host.params;
    changed.mixedPort = 7891;
    emit host.updateParamsChanged(changed);
    emit host.profileIdChanged(3);
    EXPECT_EQ(host.log, QStringList{"updateConfig"});
    QCoreApplication::processEvents(); // the next frame
    EXPECT_EQ(host.log, (QStringList{"updateConfig", "fullSetup"}));
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return methods.size() == 2; }));
    EXPECT_EQ(methods.last(), "stopLog");
}

TEST_F(CoreManagerTest, AGoneManagerHearsNothing)
{
    send(CoreEventType::request, connection(1));
    emit host.profileIdChanged(3);
    manager.reset();
    QCoreApplication::processEvents();
    clock.advance(kRequestFlushMs);
    send(CoreEventType::crash, "core done");
    EXPECT_TRUE(host.requests.isEmpty());
    EXPECT_TRUE(host.log.isEmpty());
}

} // namespace
} // namespace korvel::manager

#include "core_manager_test.moc"
