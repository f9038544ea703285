// One operation per core call: what each sends, with which limit and answer type, what it reads from an
// answer and what it gives when the core gives none.

#include "core/core_errors.h"
#include "core/core_handler.h"
#include "log_capture.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using testing::LogCapture;

// Runs the handler's operations against a function that takes the place of the transport: it
// records each request as a Call and then returns a prepared answer or throws a prepared failure.
// The large table pairs every operation in it with the request it must send, the value it must
// make of a good answer and the value it must give for a null one. Results of different types are
// turned into text by the show overloads so that one loop can compare them all. The remaining
// tests cover failed calls and what is written to the log. No process and no pipe is involved, so
// a mismatch points at the handler or its records.
struct Call {
    // A constructor of its own keeps GCC's uninitialised-member warnings off the large table below.
    Call(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs, CoreResultKind expected)
        : method(method), arguments(std::move(arguments)), timeoutMs(timeoutMs), expected(expected)
    {
    }

    CoreMethod method;
    Json arguments;
    // Empty when the handler names no limit of its own for the call.
    std::optional<qint64> timeoutMs;
    CoreResultKind expected;
};

QString show(bool value) { return value ? "true" : "false"; }
QString show(qsizetype value) { return QString::number(value); }
// Quoted, so an empty string shows as "" and cannot be mistaken for a missing value or for one of
// the unquoted words.
QString show(const QString& value) { return '"' + value + '"'; }
QString show(const Json& value) { return dumpJson(value); }
// Limited to records, so optionals and lists go to the overloads below instead of this one.
template <IsRecord T>
QString show(const T& value)
{
    return toString(value);
}
// Shows a held value through the overload for its own type, and an empty optional as the bare word
// none.
template <class T>
QString show(const std::optional<T>& value)
{
    return value ? show(*value) : "none";
}
template <class T>
QString show(const QList<T>& values)
{
    QStringList parts;
    for (const T& value : values) {
        parts << show(value);
    }
    return '[' + parts.join(", ") + ']';
}

// `answer` and `failure` are read anew at each call, so a test can change them between two
// operations on the same handler.
class HandlerTest : public ::testing::Test {
protected:
    // The operation's value, shown, with the core answering `answer`.
    template <class Op>
    QString run(Op op)
    {
        return awaitTask(op(handler));
    }

    QList<Call> calls;
    Json answer;
    // While set, every call throws it and `answer` is ignored.
    std::exception_ptr failure;
    CoreHandler handler{[this](CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                               CoreResultKind expected) -> QCoro::Task<Json> {
        // Recorded before the failure is thrown, so a failed call still shows up in `calls`.
        calls.append(Call{method, std::move(arguments), timeoutMs, expected});
        if (failure) {
            // Thrown inside a coroutine, so it is kept in the task and reaches the handler where
            // it awaits the call.
            std::rethrow_exception(failure);
        }
        co_return answer;
    }};
};

// A connection record the reader accepts. The getConnections row puts the number 3 beside it and
// expects a count of 1: the entry that is no record is dropped and the good one kept.
const Json kConnection = {{"id", "c1"},      {"metadata", Json::object()}, {"chains", {"JP"}},
                          {"rule", "MATCH"}, {"rulePayload", ""},          {"start", "2024-01-01T00:00:00Z"}};
// Used alone for the single provider and beside the number 5 for the list, where again only the
// valid entry may count.
const Json kProvider = {
    {"name", "p"}, {"type", "Proxy"}, {"count", 2}, {"vehicle-type", "HTTP"}, {"update-at", "2024-01-01T00:00:00Z"}};

TEST_F(HandlerTest, EachOperationSendsItsCallAndReadsItsAnswer)
{
    using Op = std::function<QCoro::Task<QString>(CoreHandler&)>;
    // `call` is the request expected, `answered` the shown result when the core gives `answer`,
    // and `standBy` the shown result when it gives null, or the text of the exception if the
    // operation throws then.
    struct Case {
        const char* name;
        Op op;
        Call call;
        Json answer;
        QString answered;
        QString standBy;
    };
    const auto text = CoreResultKind::text;
    const auto boolean = CoreResultKind::boolean;
    const auto object = CoreResultKind::object;
    SetupParams setup;
    // One selected group and a test address, both of which must appear under their JSON names in
    // the setupConfig request.
    setup.selectedMap.insert("Main", "JP");
    setup.testUrl = "http://t";
    const Case cases[] = {
        {"init",
         [](CoreHandler& h) -> QCoro::Task<QString> {
             const InitParams params{"/home", 10};
             co_return show(co_await h.init(params));
         },
         {CoreMethod::initClash, {{"home-dir", "/home"}, {"version", 10}}, {}, boolean},
         true,
         "true",
         "false"},
        {"isInit",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.isInit()); },
         {CoreMethod::getIsInit, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"validateConfigBytes",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.validateConfigBytes("abc")); },
         {CoreMethod::validateConfigBytes, "YWJj", {}, text},
         "bad yaml",
         "\"bad yaml\"",
         "\"\""},
        {"updateConfig",
         [](CoreHandler& h) -> QCoro::Task<QString> {
             const UpdateParams params;
             co_return show(co_await h.updateConfig(params));
         },
         {CoreMethod::updateConfig, toJson(UpdateParams{}), {}, text},
         "",
         "\"\"",
         "\"\""},
        {"getProxies",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.getProxies()); },
         {CoreMethod::getProxies, nullptr, {}, object},
         {{"proxies", Json::object()}, {"all", {"GLOBAL"}}},
         show(ProxiesData{{}, {"GLOBAL"}}),
         show(ProxiesData{})},
        {"changeProxy",
         [](CoreHandler& h) -> QCoro::Task<QString> {
             // The two fields go out as "group-name" and "proxy-name"; the row's expected
             // arguments fix those spellings.
             const ChangeProxyParams params{"Main", "JP"};
             co_return show(co_await h.changeProxy(params));
         },
         {CoreMethod::changeProxy, {{"group-name", "Main"}, {"proxy-name", "JP"}}, {}, text},
         "no such proxy",
         "\"no such proxy\"",
         "\"\""},
        {"getTraffic",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.getTraffic(true)); },
         {CoreMethod::getTraffic, true, {}, object},
         {{"up", 1}, {"down", 2}},
         show(Traffic{1, 2}),
         show(Traffic{})},
        {"getTotalTraffic",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.getTotalTraffic(false)); },
         {CoreMethod::getTotalTraffic, false, {}, object},
         {{"up", 5}, {"down", 6}},
         show(Traffic{5, 6}),
         show(Traffic{})},
        {"asyncTestDelay",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.asyncTestDelay("http://t", "JP")); },
         {CoreMethod::asyncTestDelay,
          {{"proxy-name", "JP"}, {"timeout", 5000}, {"test-url", "http://t"}},
          6000,
          object},
         {{"name", "JP"}, {"url", "http://t"}, {"value", 120}},
         show(Delay{"JP", "http://t", 120}),
         show(Delay{"JP", "http://t", -1})},
        {"getConnections",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show((co_await h.getConnections()).size()); },
         {CoreMethod::getConnections, nullptr, {}, object},
         {{"connections", {kConnection, 3}}},
         "1",
         "0"},
        {"closeConnections",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.closeConnections()); },
         {CoreMethod::closeConnections, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"resetConnections",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.resetConnections()); },
         {CoreMethod::resetConnections, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"closeConnection",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.closeConnection("c1")); },
         {CoreMethod::closeConnection, "c1", {}, boolean},
         true,
         "true",
         "false"},
        {"getExternalProviders",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show((co_await h.getExternalProviders()).size()); },
         {CoreMethod::getExternalProviders, nullptr, {}, CoreResultKind::list},
         {kProvider, 5},
         "1",
         "0"},
        {"getExternalProvider",
         [](CoreHandler& h) -> QCoro::Task<QString> {
             // Reduced to the name, since an absent provider is a valid result here and shows as
             // "none".
             const auto provider = co_await h.getExternalProvider("p");
             co_return provider ? provider->name : "none";
         },
         {CoreMethod::getExternalProvider, "p", {}, object},
         kProvider,
         "p",
         "none"},
        {"updateGeoData",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.updateGeoData("GEOIP")); },
         {CoreMethod::updateGeoData, "GEOIP", {}, text},
         "",
         "\"\"",
         "\"\""},
        {"startListener",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.startListener()); },
         {CoreMethod::startListener, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"stopListener",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.stopListener()); },
         {CoreMethod::stopListener, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"crash",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.crash()); },
         {CoreMethod::crash, nullptr, {}, boolean},
         true,
         "true",
         "false"},
        {"setupConfig",
         [setup](CoreHandler& h) -> QCoro::Task<QString> {
             // A copy in the coroutine's own frame, so the parameters do not depend on the
             // lambda's capture while the call is awaited.
             const SetupParams params = setup;
             co_return show(co_await h.setupConfig(params));
         },
         {CoreMethod::setupConfig, {{"selected-map", {{"Main", "JP"}}}, {"test-url", "http://t"}}, 45000, text},
         "",
         "\"\"",
         "\"setupConfig timeout\""},
        {"clearEffect",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.clearEffect(7)); },
         {CoreMethod::clearEffect, 7, {}, text},
         "ok",
         "\"ok\"",
         "\"\""},
        {"deleteFile",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.deleteFile("/x")); },
         {CoreMethod::deleteFile, "/x", {}, text},
         "",
         "\"\"",
         "\"\""},
        {"getConfig",
         [](CoreHandler& h) -> QCoro::Task<QString> { co_return show(co_await h.getConfig("/p.yaml")); },
         {CoreMethod::getConfig, "/p.yaml", {}, object},
         {{"proxies", Json::array()}},
         "{\"proxies\":[]}",
         "CoreMethodException(empty_result, Core returned an empty config result, null)"},
    };
    // Each row runs twice, first with its good answer and then with null. For the
    // validateConfigBytes row the request must carry YWJj, the Base64 form of "abc", and the text
    // "bad yaml" must come back unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous row, whose two runs left two calls, so the size check below counts
        // this operation alone.
        calls.clear();
        answer = c.answer;
        EXPECT_EQ(run(c.op), c.answered);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].method, c.call.method);
        // Operations without parameters must send JSON null, not an empty object.
        EXPECT_EQ(calls[0].arguments, c.call.arguments);
        // Two rows carry a limit. asyncTestDelay has 6000, which is 1000 more than the 5000 it
        // sends the core as the test's own timeout, so the core has time to report a test that ran
        // out. setupConfig has 45000. The others must name none.
        EXPECT_EQ(calls[0].timeoutMs, c.call.timeoutMs);
        EXPECT_EQ(calls[0].expected, c.call.expected);

        // Null is how a call without an answer looks to the handler. Most operations then give
        // false, an empty text or an empty record; the delay test keeps its name and address and
        // gives -1, and setupConfig says that it timed out.
        answer = nullptr;
        try {
            EXPECT_EQ(run(c.op), c.standBy);
        } catch (const CoreMethodException& e) {
            // For getConfig, which has no sensible empty value and throws. If another operation
            // threw a CoreMethodException, its text would differ from the expected value and fail
            // here too.
            EXPECT_EQ(QString::fromUtf8(e.what()), c.standBy);
        }
    }
}

TEST_F(HandlerTest, AFailedCallFailsTheOperationButNotTheUnawaitedOnes)
{
    failure = std::make_exception_ptr(CoreMethodException(kTransportDisconnected, "Core transport disconnected"));
    // A null answer would have given zero traffic here, but a failed call must not be hidden
    // behind that value.
    EXPECT_THROW(awaitTask(handler.getTraffic(false)), CoreMethodException);

    // These three return nothing to await, so a failure that escaped from one of them would end
    // the test here.
    handler.resetTraffic();
    handler.startLog();
    handler.stopLog();
    QList<CoreMethod> methods;
    for (const Call& call : calls) {
        methods << call.method;
    }
    // All four calls were made, in this order, although the first one had already failed.
    EXPECT_EQ(methods, (QList<CoreMethod>{CoreMethod::getTraffic, CoreMethod::resetTraffic, CoreMethod::startLog,
                                          CoreMethod::stopLog}));
}

TEST_F(HandlerTest, EveryCallIsLoggedAndConfigurationBytesOnlyByTheirLength)
{
    LogCapture logs;
    // `answer` is still null, so the operation gives its stand-by value; the log line is written
    // all the same.
    awaitTask(handler.validateConfigBytes("abc"));
    const ChangeProxyParams change{"Main", "JP"};
    awaitTask(handler.changeProxy(change));
    const QStringList lines = logs.texts(LogLevel::info);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Invoke method validateConfigBytes "));
    // The count is that of the encoded text: "abc" is 3 bytes, but YWJj, which is what is sent,
    // has 4.
    EXPECT_TRUE(lines[0].endsWith(" [redacted bytes:4]"));
    // Guards against the encoded configuration turning up elsewhere in the line.
    EXPECT_FALSE(lines[0].contains("YWJj"));
    EXPECT_TRUE(lines[1].startsWith("Invoke method changeProxy "));
    // Arguments of an ordinary call are logged whole, as compact JSON at the end of the line.
    EXPECT_TRUE(lines[1].endsWith(R"( {"group-name":"Main","proxy-name":"JP"})"));
}

// The traffic and connection polls repeat every second or two: they stay out of the in-app log.
TEST_F(HandlerTest, RoutinePollsStayOutOfTheInAppLog)
{
    LogCapture logs;
    awaitTask(handler.getTraffic(false));
    awaitTask(handler.getTotalTraffic(false));
    awaitTask(handler.getConnections());
    awaitTask(handler.getProxies());
    const QStringList lines = logs.texts(LogLevel::info);
    // Four calls but one line at the info level: the three polls must leave none there, while
    // getProxies still does.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Invoke method getProxies "));
}

} // namespace
} // namespace korvel::core
