// The client's side of the pipe over a real socket, with the stand-in core as a real process.

#include "core/core_errors.h"
#include "core/core_rpc_client.h"
#include "core/desktop/core_session.h"
#include "log_capture.h"
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/vyre_api.h"
#include "support/event_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using testing::LogCapture;

constexpr int kWaitMs = 10'000;

// Mixes block and flow style, so both spellings of proxies and groups get parsed. The first test
// relies on the names: "Main" and "Auto" come back in this order, and "extra" returns as the data
// of the first event.
const char* const kConfig = R"(mixed-port: 7890
proxies:
  - name: "HK 1"
    type: ss
    server: 192.0.2.1
  - {name: JP, type: vmess, server: 192.0.2.2}
proxy-groups:
  - name: Main
    type: select
    proxies:
      - HK 1
      - JP
  - {name: Auto, type: url-test, proxies: [HK 1, JP]}
proxy-providers:
  extra:
    type: http
rules:
  - MATCH,Main
)";

// Members are built top to bottom and destroyed in reverse, and the order matters: the binding
// takes `pipe` and `api`, the client takes `binding`, and its callback appends to `events`.
// GoogleTest makes a new fixture object for each test, so each one asks for its own session id and
// pipe address.
class CorePipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api.initApp();
        awaitTask(binding.open());
    }

    void TearDown() override
    {
        // The client closes before the binding it sends through, and the process is killed last.
        // stopCore() does nothing if no core was launched.
        rpc.close();
        awaitTask(binding.close());
        stopCore();
    }

    // Starts the stand-in core with the knobs and waits for its connection.
    TransportConnected launch(const Json& knobs = Json::object(), const QString& controlFile = {})
    {
        // Ends the core of an earlier launch first. If its connection were still up, the wait at
        // the end could return for the old process.
        stopCore();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVEL_FAKE_CORE_KNOBS", dumpJson(knobs));
        if (!controlFile.isEmpty()) {
            env.insert("KORVEL_FAKE_CORE_CONTROL", controlFile);
        }
        core = std::make_unique<QProcess>();
        core->setProcessEnvironment(env);
        core->start(KORVEL_FAKE_CORE, {pipe});
        EXPECT_TRUE(core->waitForStarted(kWaitMs));
        return awaitTask(binding.waitUntilConnected(kWaitMs), kWaitMs);
    }

    void stopCore()
    {
        if (core) {
            // waitForFinished() must follow, because kill() does not wait for the process to end.
            // The reset leaves `core` null, which makes a second stopCore() a no-op.
            core->kill();
            core->waitForFinished(kWaitMs);
            core.reset();
            // As the lifecycle does: the stopped core's connection must be gone before the next one counts.
            EXPECT_TRUE(waitUntil([this] { return binding.state() != DesktopTransportState::connected; }));
        }
    }

    // A new transport on the same pipe and a new core: what the lifecycle does after a failure.
    void recover()
    {
        // Only the transport is swapped: `binding` and `rpc` stay the same objects, so later calls
        // show that the same client still works. The old process may still be running here;
        // launch() stops it before starting the next.
        awaitTask(binding.replace(std::make_unique<IPCCoreTransport>(pipe, api)));
        awaitTask(binding.open());
        launch();
    }

    // "result <json>", "null", or "<code>: <message>".
    QString call(CoreMethod method, Json arguments = nullptr, std::optional<qint64> timeoutMs = {},
                 CoreResultKind expected = CoreResultKind::any)
    {
        // Only CoreMethodException becomes text; another exception leaves the helper and fails the
        // test. A null result reads "null" without the "result" prefix, which is also how a
        // time-out shows.
        try {
            const Json result = awaitTask(rpc.invoke(method, std::move(arguments), timeoutMs, expected), kWaitMs);
            return result.is_null() ? QString("null") : "result " + dumpJson(result);
        } catch (const CoreMethodException& e) {
            return e.code() + ": " + e.message();
        }
    }

    Json result(CoreMethod method, Json arguments = nullptr, CoreResultKind expected = CoreResultKind::any)
    {
        return awaitTask(rpc.invoke(method, std::move(arguments), std::nullopt, expected), kWaitMs);
    }

    plugins::VyreApi api;
    const QString pipe = QString::fromStdString(plugins::corePipeAddress(createCoreSessionId().toStdString()));
    DesktopCoreTransportBinding binding{std::make_unique<IPCCoreTransport>(pipe, api)};
    QList<CoreEvent> events;
    CoreRpcClient rpc{binding, [this](const CoreEvent& e) { events << e; }};
    QTemporaryDir home;
    std::unique_ptr<QProcess> core;
};

TEST_F(CorePipeTest, CallsAndEventsGoThroughTheStandInCore)
{
    QFile config(home.filePath("config.yaml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(kConfig);
    config.close();

    const TransportConnected connected = launch({{"logEveryMs", 20}});
    EXPECT_NO_THROW(requireCorePeer(connected, core->processId()));
    EXPECT_EQ(connected.generation, 1);

    const Json init = {{"home-dir", home.path().toStdString()}, {"version", 10}};
    EXPECT_EQ(result(CoreMethod::initClash, init, CoreResultKind::boolean), Json(true));
    // `selected-map` picks JP for Main although HK 1 is listed first, which is why `now` is JP
    // below.
    EXPECT_EQ(result(CoreMethod::setupConfig, {{"selected-map", {{"Main", "JP"}}}, {"test-url", "http://t"}},
                     CoreResultKind::text),
              Json(""));
    const Json proxies = result(CoreMethod::getProxies, nullptr, CoreResultKind::object);
    EXPECT_EQ(proxies["all"], Json({"Main", "Auto", "GLOBAL"}));
    EXPECT_EQ(proxies["proxies"]["Main"]["now"], "JP");
    EXPECT_EQ(proxies["proxies"]["Auto"]["type"], "URLTest");
    // Calls invoke() directly because result() cannot take a limit. The client's 6000 ms exceed
    // the 5000 ms passed to the core, so the core's own test can run out before the client gives
    // up.
    const Json delay = awaitTask(rpc.invoke(CoreMethod::asyncTestDelay,
                                            {{"proxy-name", "JP"}, {"timeout", 5000}, {"test-url", "http://t"}}, 6000,
                                            CoreResultKind::object));
    EXPECT_EQ(delay["name"], "JP");
    EXPECT_GT(delay["value"].get<int>(), 0);

    EXPECT_EQ(result(CoreMethod::startLog), Json(true));
    // An assertion, since first() and last() need a non-empty list.
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 3; }));
    EXPECT_EQ(events.first(), (CoreEvent{CoreEventType::loaded, "extra"}));
    EXPECT_EQ(events.last().type, CoreEventType::log);
    EXPECT_TRUE(events.last().data.contains("Payload"));
}

TEST_F(CorePipeTest, ConnectionOfAnotherProcessIsRefused)
{
    const TransportConnected connected = launch();
    const qint64 launched = core->processId() + 1; // what a launcher that started some other process reports
    // Uses try and catch because the text is checked too: with a core of PID 500 the launcher
    // reports 501, and the message reads "Expected Core PID 501, connected 500".
    try {
        requireCorePeer(connected, launched);
        ADD_FAILURE() << "accepted a foreign peer";
    } catch (const PeerPidMismatch& e) {
        EXPECT_STREQ(PeerPidMismatch::code, "peer_pid_mismatch");
        EXPECT_EQ(e.message(),
                  QStringLiteral("Expected Core PID %1, connected %2").arg(launched).arg(core->processId()));
    }
    // A connection without a peer PID is refused as well; an unknown PID does not count as a
    // match.
    EXPECT_THROW(requireCorePeer(TransportConnected{std::nullopt, 1}, launched), PeerPidMismatch);
}

TEST_F(CorePipeTest, MisbehavingCoreGivesTheSpecifiedOutcomesAndTheClientKeepsWorking)
{
    // `limit` and `outcome` belong together. Cases that must run into the limit use 300 ms and end
    // as "null"; those that must fail earlier use 5000 ms, where waiting out the limit would give
    // "null" instead of the expected error.
    struct Case {
        const char* name;
        Json knobs;
        qint64 limit;
        QString outcome;
        QString logged = {}; // the start of an error line the client writes
    };
    const QString parseFailure = "Failed to parse transport data:";
    const QList<Case> cases = {
        {"error object", {{"error", {{"getTraffic", {{"code", "bad"}, {"message", "nope"}}}}}}, 5000, "bad: nope"},
        {"slow answer", {{"delay", {{"getTraffic", 100}}}}, 5000, R"(result {"down":8192,"up":1024})"},
        {"no answer", {{"noAnswer", {"getTraffic"}}}, 300, "null"},
        {"malformed JSON", {{"malformed", {"getTraffic"}}}, 300, "null", parseFailure},
        {"bytes that are not UTF-8", {{"garbage", {"getTraffic"}}}, 300, "null", parseFailure},
        {"reply to an unknown id", {{"wrongId", {"getTraffic"}}}, 300, "null"},
        {"connection dropped mid-call",
         {{"dropOn", {"getTraffic"}}},
         5000,
         "transport_disconnected: Core transport disconnected"},
        {"core exits mid-call",
         {{"exitOn", {{"getTraffic", 3}}}},
         5000,
         "transport_disconnected: Core transport disconnected"},
        {"truncated message",
         {{"truncate", {"getTraffic"}}},
         5000,
         "transport_disconnected: Core transport disconnected"},
        {"oversized message", {{"oversize", {"getTraffic"}}}, 5000, "transport_error: Core transport failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps errors.first() from picking up a line of an earlier case.
        LogCapture log;
        launch(c.knobs);
        EXPECT_EQ(call(CoreMethod::getTraffic, false, c.limit, CoreResultKind::object), c.outcome);
        if (!c.logged.isEmpty()) {
            const QStringList errors = log.texts(LogLevel::error);
            EXPECT_TRUE(!errors.isEmpty() && errors.first().startsWith(c.logged)) << errors.join("; ").toStdString();
        }
        recover();
        EXPECT_EQ(call(CoreMethod::getIsInit, nullptr, 5000, CoreResultKind::boolean), "result false");
    }
}

TEST_F(CorePipeTest, ExitCodeAndNoiseOfTheCoreAreItsOwn)
{
    launch({{"stderrLines", 3}, {"exitOn", {{"shutdown", 7}}}});
    EXPECT_EQ(call(CoreMethod::getIsInit), "result false");
    // The core exits during this call, so even a requested shutdown ends as a disconnect and not
    // as a result.
    EXPECT_EQ(call(CoreMethod::shutdown), "transport_disconnected: Core transport disconnected");
    // The lost connection can be noticed before the process has ended, and exitCode() is valid
    // only after that.
    ASSERT_TRUE(waitUntil([this] { return core->state() == QProcess::NotRunning; }));
    EXPECT_EQ(core->exitCode(), 7);
    EXPECT_EQ(core->readAllStandardError().count('\n'), 3);
}

TEST_F(CorePipeTest, ControlFileChangesARunningCore)
{
    QFile control(home.filePath("control.json"));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("{}");
    control.close();
    launch(Json::object(), control.fileName());
    EXPECT_EQ(call(CoreMethod::getIsInit), "result false");
    ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    control.write(R"({"error": {"getIsInit": {"code": "later", "message": "changed"}}})");
    // Closing flushes the text to the file before the next call, which must then see the new error
    // without a restart.
    control.close();
    EXPECT_EQ(call(CoreMethod::getIsInit), "later: changed");
}

} // namespace
} // namespace korvel::core
