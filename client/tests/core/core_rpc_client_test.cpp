/*
 * Drives the RPC client through the real binding and IPC transport, but over a fake bridge and a
 * manual clock, so no process runs and no real time passes. A test starts a call as a future,
 * looks at the request in `bridge.written`, feeds a reply or a raw frame back through the bridge,
 * and compares how the call ended as text. Limits expire only when the test advances the clock,
 * which makes the exact millisecond checkable. Two tests at the end need no connection: they check
 * the request bytes and the log level chosen for a failure.
 */
#include "core/core_rpc_client.h"

#include "base/errors.h"
#include "core/core_errors.h"
#include "fake_ipc_bridge.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using plugins::IpcFrameType;
using testing::FakeIpcBridge;
using testing::LogCapture;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// How a call ended: "result <json>", "null", or "<code>: <message>" for a CoreMethodException.
QString outcome(const Future<Json>& call)
{
    // Checked first, so that result() is read only from a call that has ended.
    if (!call.isReady()) {
        return "pending";
    }
    try {
        const Json result = call.result();
        return result.is_null() ? QString("null") : "result " + dumpJson(result);
    } catch (const CoreMethodException& e) {
        // Handlers are tried in order, so the specific type stands before the general one. A
        // failure of another type gets the prefix "other: " and cannot pass for an expected code.
        return e.code() + ": " + e.message();
    } catch (const std::exception& e) {
        return QString("other: ") + e.what();
    }
}

// One clock serves the bridge, the transport and the client, so a single advance() moves them all.
// It is declared first because the others take it, and `events` stands before `rpc` because the
// client's callback writes to it.
class RpcTest : public ::testing::Test {
protected:
    RpcTest()
    {
        // The transport has to be opening before the fake core connects. advance(0) moves no time
        // and only lets work that is already due run. Each test therefore starts with a connected
        // core.
        auto opened = startFuture(binding.open());
        clock.advance(0);
        bridge.connectCore();
    }

    // The call starts at once: with a core connected, its request is already in `bridge.written`
    // on return, so a test can read its id and reply straight away.
    Future<Json> call(CoreMethod method, Json arguments = nullptr, std::optional<qint64> timeoutMs = {},
                      CoreResultKind expected = CoreResultKind::any)
    {
        return startFuture(rpc.invoke(method, std::move(arguments), timeoutMs, expected));
    }

    // Needs at least one written request. It follows the newest one, so read it before starting
    // another call.
    QString lastId() const { return qstr(bridge.written.last()["id"]); }

    ManualClock clock;
    FakeIpcBridge bridge{clock};
    DesktopCoreTransportBinding binding{std::make_unique<IPCCoreTransport>(kPipe, bridge, clock)};
    QList<CoreEvent> events;
    CoreRpcClient rpc{binding, [this](const CoreEvent& e) { events << e; }, clock};
};

TEST_F(RpcTest, RequestsCarryNumberedIdsAndRepliesReachTheirCallers)
{
    auto first = call(CoreMethod::getIsInit);
    auto second = call(CoreMethod::changeProxy, {{"group-name", "G"}, {"proxy-name", "P"}});
    ASSERT_EQ(bridge.written.size(), 2);
    EXPECT_EQ(bridge.written[0], (Json{{"id", "1"}, {"method", "getIsInit"}, {"arguments", nullptr}}));
    EXPECT_EQ(
        bridge.written[1],
        (Json{{"id", "2"}, {"method", "changeProxy"}, {"arguments", {{"group-name", "G"}, {"proxy-name", "P"}}}}));
    // Replies in any order.
    bridge.reply("2", "");
    bridge.reply("1", true);
    EXPECT_EQ(outcome(first), "result true");
    EXPECT_EQ(outcome(second), "result \"\"");
}

// The counter belongs to the client and not to the transport. Had it restarted, the new call would
// be "1" again, and a late reply to the old "1" could be taken for its answer.
TEST_F(RpcTest, IdsContinueAcrossATransportReplacement)
{
    auto first = call(CoreMethod::getIsInit);
    bridge.reply("1", true);
    auto replaced = startFuture(binding.replace(std::make_unique<IPCCoreTransport>(kPipe, bridge, clock)));
    auto opened = startFuture(binding.open());
    clock.advance(0);
    bridge.connectCore();
    auto next = call(CoreMethod::getIsInit);
    EXPECT_EQ(lastId(), "2");
    bridge.reply("2", false);
    EXPECT_EQ(outcome(next), "result false");
}

TEST_F(RpcTest, CoreErrorObjectFailsTheCallWithItsCodeAndMessage)
{
    auto failing = call(CoreMethod::changeProxy);
    bridge.deliver({{"id", "1"}, {"error", {{"code", "bad"}, {"message", "nope"}, {"details", {1, 2}}}}});
    EXPECT_EQ(outcome(failing), "bad: nope");
    // Reading the failed future again throws again. The outcome above has already shown that it
    // fails with this exception type, so the checks in the handler do run.
    try {
        failing.result();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.details(), Json({1, 2}));
        EXPECT_STREQ(e.what(), "CoreMethodException(bad, nope, [1,2])");
    }
}

// Replies to other calls show that the core is alive and push the limit out, but not for ever:
// 6000 ms with a reply every second ends at 18000 ms, three times the limit, while 6000 ms in
// silence ends at 6000 ms.
TEST_F(RpcTest, LimitStretchesWhileTheCoreAnswersOthersUpToTheHardLimit)
{
    struct Case {
        const char* name;
        std::optional<qint64> limit;
        bool otherTraffic;
        qint64 endsAt;
    };
    const QList<Case> cases = {
        {"6 s with replies every second", 6000, true, 18000},
        {"default with replies every second", std::nullopt, true, 210000},
        {"6 s without other traffic", 6000, false, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto slow = call(CoreMethod::getTraffic, nullptr, c.limit);
        std::unique_ptr<TimerHandle> chatter;
        if (c.otherTraffic) {
            // Each second a second call is made and answered on the spot. lastId() is then the id
            // of that call, so the slow one stays without a reply.
            chatter = clock.every(1000, [this] {
                auto other = call(CoreMethod::getIsInit);
                bridge.reply(lastId(), true);
            });
        }
        // Stops one millisecond short to pin the exact end: in the first case the call is pending
        // at 17999 ms and over at 18000 ms. The warning must name this stretched time and not the
        // limit that was asked for.
        clock.advance(c.endsAt - 1);
        EXPECT_EQ(outcome(slow), "pending");
        clock.advance(1);
        EXPECT_EQ(outcome(slow), "null");
        EXPECT_TRUE(log.texts(LogLevel::warning)
                        .contains(QStringLiteral("Core method getTraffic timed out after %1ms").arg(c.endsAt)));
        chatter.reset();
        clock.advance(c.limit.value_or(kDefaultCallTimeoutMs)); // let the chatter's activity go stale
    }
}

// No reply arrives here, so neither limit stretches. The second advance covers only the rest of
// the default limit, because 6000 ms have already passed for the long call too.
TEST_F(RpcTest, ShortLimitAfterALongOneStillEndsOnTime)
{
    auto longCall = call(CoreMethod::getProxies);
    auto shortCall = call(CoreMethod::asyncTestDelay, nullptr, 6000);
    clock.advance(6000);
    EXPECT_EQ(outcome(shortCall), "null");
    EXPECT_EQ(outcome(longCall), "pending");
    clock.advance(kDefaultCallTimeoutMs - 6000);
    EXPECT_EQ(outcome(longCall), "null");
}

// Waiting for a connection has its own bound. The call with 3000 ms ends at 3000 ms, but the one
// with the default limit ends at 3000 + 7000 = 10000 ms, earlier than it would with a connected
// core. Nothing is written in either case.
TEST_F(RpcTest, CallWithoutAConnectedCoreGivesNoResultAfterTheConnectionWait)
{
    bridge.disconnectCore();
    LogCapture log;
    auto defaultLimit = call(CoreMethod::getIsInit);
    auto shortLimit = call(CoreMethod::getIsInit, nullptr, 3000);
    clock.advance(3000);
    EXPECT_EQ(outcome(shortLimit), "null");
    EXPECT_EQ(outcome(defaultLimit), "pending");
    clock.advance(7000);
    EXPECT_EQ(outcome(defaultLimit), "null");
    EXPECT_TRUE(bridge.written.isEmpty());
    // The warnings follow the order of expiry, not of the calls: the short one was started second
    // and is logged first.
    EXPECT_EQ(log.texts(LogLevel::warning), (QStringList{"Core method getIsInit timed out after 3000ms",
                                                         "Core method getIsInit timed out after 10000ms"}));
}

TEST_F(RpcTest, RepliesNobodyWaitsForAreDroppedSilently)
{
    LogCapture log;
    auto waiting = call(CoreMethod::getIsInit, nullptr, 1000);
    // No id, an id that was not handed out, and a null id: none of them may end the waiting call,
    // which still runs to its 1000 ms.
    bridge.deliver({{"result", true}});
    bridge.deliver({{"id", "99"}, {"result", true}});
    bridge.deliver({{"id", nullptr}, {"result", true}});
    clock.advance(1000);
    EXPECT_EQ(outcome(waiting), "null");
    bridge.reply("1", true); // late, after the time-out
    EXPECT_EQ(outcome(waiting), "null");
    EXPECT_TRUE(log.texts(LogLevel::error).isEmpty());
}

TEST_F(RpcTest, UnreadableMessagesAreLoggedAndDropped)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString logged;
    };
    const QList<Case> cases = {
        {"not JSON", "{\"id\": ", "Failed to parse transport data:"},
        {"not UTF-8", "\xff\xfe", "Failed to parse transport data:"},
        {"a list", "[1,2]", "Failed to parse transport data: Core transport data is not an object"},
        {"numeric id", R"({"id": 1, "result": true})", "Failed to parse transport data: Core reply \"id\" is not text"},
        {"error without message", R"({"id": "1", "error": {"code": "bad"}})",
         "Failed to parse transport data: Core error \"message\" is not text"},
        {"unknown callback", R"({"method": "foo", "arguments": null})",
         "Failed to parse transport data: Unknown core method: foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        bridge.frame(IpcFrameType::Data, c.data);
        // Exactly one line per message. The capture is new for each case, and the assertion also
        // protects the first() below.
        ASSERT_EQ(log.texts(LogLevel::error).size(), 1);
        EXPECT_TRUE(log.texts(LogLevel::error).first().startsWith(c.logged))
            << log.texts(LogLevel::error).first().toStdString();
    }
    // An error object without a message is no reply: the call ends by its time-out.
    auto call1 = call(CoreMethod::changeProxy, nullptr, 500);
    // The id matches the waiting call, so only the missing message keeps this error from ending it
    // at once.
    bridge.frame(IpcFrameType::Data,
                 QStringLiteral(R"({"id": "%1", "error": {"code": "bad"}})").arg(lastId()).toUtf8());
    clock.advance(500);
    EXPECT_EQ(outcome(call1), "null");
}

// `getProxies` is a method the client knows, so the message parses and earns a warning, unlike the
// unknown `foo` above, which is a parse error. It yields no event, and no reply is sent to the
// core.
TEST_F(RpcTest, CallbacksOtherThanMessageAreIgnored)
{
    LogCapture log;
    bridge.deliver({{"method", "getProxies"}, {"arguments", nullptr}});
    EXPECT_EQ(log.texts(LogLevel::warning), QStringList{"Unknown core callback method: getProxies"});
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(bridge.written.isEmpty());
}

TEST_F(RpcTest, MessageCallbacksDeliverTheirEventsInOrder)
{
    LogCapture log;
    const Json log1 = {{"type", "log"}, {"data", {{"LogLevel", "info"}, {"Payload", "a"}}}};
    const Json delay = {{"type", "delay"}, {"data", {{"name", "P"}, {"url", "u"}, {"value", 12}}}};
    bridge.deliver({{"method", "message"}, {"arguments", log1}});
    // Arguments may be one event or a list of them. Of these five entries the number 3 is skipped
    // without an error line, the unknown type and the missing type log one error each, and the two
    // good ones still arrive. The id does not turn the callback into a reply.
    bridge.deliver(
        {{"method", "message"}, {"id", "7"}, {"arguments", {3, log1, {{"type", "foo"}}, {{"data", 1}}, delay}}});
    // An event without data is delivered with null data.
    bridge.deliver({{"method", "message"}, {"arguments", {{"type", "crash"}}}});
    EXPECT_EQ(events, (QList<CoreEvent>{{CoreEventType::log, log1["data"]},
                                        {CoreEventType::log, log1["data"]},
                                        {CoreEventType::delay, delay["data"]},
                                        {CoreEventType::crash, nullptr}}));
    const QStringList errors = log.texts(LogLevel::error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("Unable to parse Core event: `foo` is not one of the supported values"));
    EXPECT_TRUE(errors[1].startsWith("Unable to parse Core event: A value must be provided. Supported values: log"));
}

TEST_F(RpcTest, TransportEventsFailEveryWaitingCall)
{
    QList<Future<Json>> calls = {call(CoreMethod::getIsInit), call(CoreMethod::getTraffic),
                                 call(CoreMethod::getProxies)};
    // One disconnect must end all three calls, without the clock moving.
    bridge.disconnectCore();
    for (const auto& c : calls) {
        EXPECT_EQ(outcome(c), "transport_disconnected: Core transport disconnected");
    }
    // The same transport accepts a new connection after a plain disconnect, so no replacement is
    // needed here.
    bridge.connectCore();
    auto failing = call(CoreMethod::getIsInit);
    bridge.frame(IpcFrameType::Error, "boom");
    EXPECT_EQ(outcome(failing), "transport_error: Core transport failed");
    try {
        failing.result();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.details(), Json("IPC error: boom"));
    }
    // Once the connection is gone too, the failed transport fails the wait for a connection.
    bridge.disconnectCore();
    EXPECT_EQ(outcome(call(CoreMethod::getIsInit)), "transport_error: Unable to send getIsInit to Core");
}

TEST_F(RpcTest, WriteFailureAndWrongResultTypeFailAsSendFailures)
{
    // Makes the very next bridge operation fail, which is the write of this request. The calls
    // after it go through again.
    bridge.failAt = bridge.operations + 1;
    EXPECT_EQ(outcome(call(CoreMethod::getIsInit)), "transport_error: Unable to send getIsInit to Core");

    // A result of the wrong type is reported with the same code and message as a failed write, so
    // the two cannot be told apart by them.
    auto wrongType = call(CoreMethod::getIsInit, nullptr, {}, CoreResultKind::boolean);
    bridge.reply(lastId(), "yes");
    EXPECT_EQ(outcome(wrongType), "transport_error: Unable to send getIsInit to Core");

    // A reply with neither result nor error counts as null, and null passes whatever kind was
    // expected.
    auto nullResult = call(CoreMethod::getIsInit, nullptr, {}, CoreResultKind::boolean);
    bridge.deliver({{"id", lastId().toStdString()}});
    EXPECT_EQ(outcome(nullResult), "null");

    // One fitting value per kind. False and empty containers are real results and must not turn
    // into "null".
    const QList<std::pair<CoreResultKind, Json>> matching = {{CoreResultKind::text, ""},
                                                             {CoreResultKind::boolean, false},
                                                             {CoreResultKind::object, Json::object()},
                                                             {CoreResultKind::list, Json::array()},
                                                             {CoreResultKind::any, 3}};
    for (const auto& [kind, value] : matching) {
        auto ok = call(CoreMethod::getIsInit, nullptr, {}, kind);
        bridge.reply(lastId(), value);
        EXPECT_EQ(outcome(ok), "result " + dumpJson(value));
    }
}

TEST_F(RpcTest, WriteThatNeverCompletesTimesOut)
{
    // The limit covers the write as well as the wait for the reply, so a write that hangs cannot
    // hold the caller beyond 2000 ms.
    bridge.holdWrites = true;
    auto stuck = call(CoreMethod::getIsInit, nullptr, 2000);
    clock.advance(2000);
    EXPECT_EQ(outcome(stuck), "null");
    // The write ends late, into a call that has already given up.
    bridge.releaseWrites();
    EXPECT_EQ(bridge.written.size(), 1);
}

TEST_F(RpcTest, ClosedClientFailsWaitingAndLaterCalls)
{
    auto waiting = call(CoreMethod::getIsInit);
    // close() itself ends the waiting call, with no need for the clock to move. Calls made
    // afterwards fail at once with the same text.
    rpc.close();
    EXPECT_EQ(outcome(waiting), "transport_disconnected: Core RPC client is closed");
    EXPECT_EQ(outcome(call(CoreMethod::getTraffic)), "transport_disconnected: Core RPC client is closed");
    bridge.reply("1", true); // nobody listens any more
}

// coreRequestBytes() must give byte for byte what dumping the whole request object gives, so the
// cases pick values where two ways of writing JSON could differ: key order, escapes, invalid UTF-8
// and integers such as 9007199254740993, which a double cannot hold exactly.
TEST(CoreRequestBytes, TheSameBytesAsTheRequestObjectDumps)
{
    const std::pair<const char*, Json> cases[] = {
        {"no arguments", nullptr},
        {"nested object, key order kept", Json::parse(R"({"z": 1, "a": [true, 2.5, "x"], "m": {"k": null}})")},
        {"text needing escapes", Json("quote \" backslash \\ newline \n tab \t \u00e9 \u4e2d")},
        {"bytes that are no UTF-8", Json(std::string("bad \xff\xfe end"))},
        {"large integers", Json::parse("[9007199254740993, -9223372036854775807]")},
    };
    for (const auto& [name, arguments] : cases) {
        SCOPED_TRACE(name);
        const Json object = {{"id", "42"}, {"method", "updateConfig"}, {"arguments", arguments}};
        EXPECT_EQ(coreRequestBytes(QStringLiteral("42"), CoreMethod::updateConfig, arguments), dumpJsonBytes(object));
    }
}

// Time-outs and both transport codes are expected while no core is connected and stay at debug. An
// empty result or an unrelated error is a warning.
TEST(CoreErrors, LogLevelIsQuietWhileTheCoreIsAway)
{
    EXPECT_EQ(coreFailureLogLevel(TimeoutError("t")), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(CoreMethodException(kTransportDisconnected, "m")), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(CoreMethodException(kTransportError, "m")), LogLevel::debug);
    EXPECT_EQ(coreFailureLogLevel(CoreMethodException(kEmptyResult, "m")), LogLevel::warning);
    EXPECT_EQ(coreFailureLogLevel(StateError("s")), LogLevel::warning);
    // Without a third argument the details are null, and what() still prints them.
    EXPECT_STREQ(CoreMethodException("c", "m").what(), "CoreMethodException(c, m, null)");
}

} // namespace
} // namespace korvel::core
