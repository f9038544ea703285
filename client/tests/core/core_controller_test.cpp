// The controller over the real call protocol and lifecycle, with the in-memory bridge playing the core: what each
// operation sends, reads and gives when the core gives no answer, its own steps (geo data, profile configurations,
// close), the call log and the crash events.

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "fake_ipc_bridge.h"
#include "fake_launcher.h"
#include "log_capture.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using testing::FakeIpcBridge;
using testing::FakeLauncher;
using testing::LogCapture;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// Keeps the crash messages in order of arrival and ignores the other events.
class CrashListener : public CoreEventListener {
public:
    void onLog(const Log&) override {}
    void onDelay(const Delay&) override {}
    void onRequest(const TrackerInfo&) override {}
    void onLoaded(const QString&) override {}
    void onCrash(const QString& message) override { crashes << message; }
    void onGeoUpdate(const QString&, bool, bool, const std::optional<QString>&) override {}
    QStringList crashes;
};

// Builds the real controller, lifecycle and transport on top of the fake bridge, launcher and
// manual clock. A request written by the controller arrives in bridge.onRequest, where failCalls
// and answers decide on the reply. Time moves only when a test advances the clock, so a call
// without a reply stays open until then.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        // The method is recorded before the reply is chosen, so unanswered and refused calls
        // appear in methods too. failCalls takes precedence over an entry in answers.
        bridge.onRequest = [this](const Json& request) {
            const std::string method = request["method"].get<std::string>();
            methods << QString::fromStdString(method);
            if (failCalls) {
                // The reply carries the request's own id, which ties the error to the call that is
                // waiting for it.
                bridge.deliver({{"id", request["id"]}, {"error", {{"code", "refused"}, {"message", "no"}}}});
            } else if (const auto it = answers.find(method); it != answers.end()) {
                bridge.reply(qstr(request["id"]), it->second);
            }
        };
        events.addListener(&listener);
        const Future<> started = controller.lifecycle().start();
        // The connection has to be up without any test time passing. The check below is an EXPECT
        // because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        clock.advance(0);
        EXPECT_TRUE(controller.isConnected());
    }

    // Closes while all members are still alive, since they are destroyed only after this body. A
    // test may have closed the controller already, so a second close has to end as well.
    ~ControllerTest() override { awaitTask(controller.close()); }

    // The failure's text.
    template <class T>
    QString failure(QCoro::Task<T> task)
    {
        // A task that succeeds gives the text "no failure", so the caller's comparison fails with
        // a readable difference.
        try {
            awaitTask(std::move(task));
            return "no failure";
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // The ASSERT leaves only this helper, not the calling test. The tests never look at the
    // content "stored"; getConfig merely needs the file to be there.
    void writeProfile(qint64 id)
    {
        QDir().mkpath(paths.profilesPath());
        QFile file(paths.getProfilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored");
    }

    // Declared before paths, which is built from it. All directories of the test lie inside it,
    // and it removes them on destruction.
    QTemporaryDir home;
    AppPath paths{AppPath::Dirs{home.filePath("home"), home.path(), home.path(), home.path()}};
    QStringList assetReads;
    bool assetsMissing = false;
    ManualClock clock;
    FakeIpcBridge bridge{clock};
    QStringList launcherLog;
    FakeLauncher launcher{bridge, launcherLog};
    // Answered with that result; a method not in the map is not answered.
    std::map<std::string, Json> answers;
    // Every call is answered with an error.
    bool failCalls = false;
    // Names of the requests in the order they reached the bridge, answered or not. Starting the
    // core in the constructor adds none.
    QStringList methods;
    CoreEventManager events;
    CrashListener listener;
    // Declared last so that it is built after the clock, bridge, launcher, paths and events it
    // works with, and destroyed before them.
    CoreController controller{
        std::make_unique<DesktopCoreLifecycle>(
            [this] { return std::make_unique<IPCCoreTransport>(kPipe, bridge, clock); }, launcher.resolver(), clock),
        events, paths, clock, [this](const QString& asset) {
            // Throws before the asset is recorded. Otherwise the asset's own path serves as its
            // content, so a copied file shows which asset it came from.
            if (assetsMissing) {
                throw Error("no asset " + asset);
            }
            assetReads << asset;
            return asset.toUtf8();
        }};
};

// These overloads turn results of different types into text, so that one table can hold the
// expected values of all operations.
QString show(bool value) { return value ? "true" : "false"; }
QString show(qsizetype value) { return QString::number(value); }
// The quotes make an empty text visible as "". Pass a QString here: a plain string literal would
// choose the bool overload, because a pointer converts to bool before a user-defined conversion is
// considered.
QString show(const QString& value) { return '"' + value + '"'; }
template <IsRecord T>
QString show(const T& value)
{
    return toString(value);
}

// In the getConnections case this entry stands in a list next to the number 3 and the expected
// size is 1: an entry that is no connection is dropped without failing the whole answer.
const Json kConnection = {{"id", "c1"},      {"metadata", Json::object()}, {"chains", {"JP"}},
                          {"rule", "MATCH"}, {"rulePayload", ""},          {"start", "2024-01-01T00:00:00Z"}};
// Used alone for getExternalProvider and next to the number 5 for getExternalProviders, where
// again only the readable entry counts.
const Json kProvider = {
    {"name", "p"}, {"type", "Proxy"}, {"count", 2}, {"vehicle-type", "HTTP"}, {"update-at", "2024-01-01T00:00:00Z"}};

// Each operation: the call it sends, its value from an answer, its stand-by value when the core answers nothing,
// after its limit, or null, and its failure on an answer of another type.
TEST_F(ControllerTest, EachOperationSendsItsCallAndReadsItsAnswer)
{
    using Op = std::function<QCoro::Task<QString>(CoreController&)>;
    // One row of the table. answered and standBy are texts made by show() or by the operation
    // itself, and limitMs is the test time after which an unanswered call must give up.
    struct Case {
        const char* name;
        Op op;
        CoreMethod method;
        Json arguments;
        qint64 limitMs;
        Json answer;
        QString answered;
        QString standBy;
    };
    const qint64 standard = kDefaultCallTimeoutMs;
    SetupParams setup;
    setup.selectedMap.insert("Main", "JP");
    setup.testUrl = "http://t";
    const QString done = "done";
    // Arguments are compared exactly as sent: the bytes "abc" travel as their Base64 text "YWJj",
    // and a call without arguments sends null. Two rows have their own limit. getDelay tells the
    // core to wait 5000 ms and gives up itself at 6000, and setupConfig waits 45000 and then
    // reports a timeout text where other text operations give an empty one.
    const Case cases[] = {
        {"isInit", [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.isInit()); },
         CoreMethod::getIsInit, nullptr, standard, true, "true", "false"},
        {"validateConfigBytes",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.validateConfigBytes("abc")); },
         CoreMethod::validateConfigBytes, "YWJj", standard, "bad yaml", "\"bad yaml\"", "\"\""},
        {"updateConfig",
         [](CoreController& c) -> QCoro::Task<QString> {
             // As a named local the parameters live in the coroutine's frame until the awaited
             // call ends, however the controller takes them.
             const UpdateParams params;
             co_return show(co_await c.updateConfig(params));
         },
         CoreMethod::updateConfig, toJson(UpdateParams{}), standard, "", "\"\"", "\"\""},
        {"changeProxy",
         [](CoreController& c) -> QCoro::Task<QString> {
             const ChangeProxyParams params{"Main", "JP"};
             co_return show(co_await c.changeProxy(params));
         },
         CoreMethod::changeProxy,
         {{"group-name", "Main"}, {"proxy-name", "JP"}},
         standard,
         "no such proxy",
         "\"no such proxy\"",
         "\"\""},
        {"getTraffic",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.getTraffic(true)); },
         CoreMethod::getTraffic,
         true,
         standard,
         {{"up", 1}, {"down", 2}},
         show(Traffic{1, 2}),
         show(Traffic{})},
        {"getTotalTraffic",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.getTotalTraffic(false)); },
         CoreMethod::getTotalTraffic,
         false,
         standard,
         {{"up", 5}, {"down", 6}},
         show(Traffic{5, 6}),
         show(Traffic{})},
        {"getDelay",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.getDelay("http://t", "JP")); },
         CoreMethod::asyncTestDelay,
         {{"proxy-name", "JP"}, {"timeout", 5000}, {"test-url", "http://t"}},
         6000,
         {{"name", "JP"}, {"url", "http://t"}, {"value", 120}},
         show(Delay{"JP", "http://t", 120}),
         show(Delay{"JP", "http://t", -1})},
        {"getConnections",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show((co_await c.getConnections()).size()); },
         CoreMethod::getConnections,
         nullptr,
         standard,
         {{"connections", {kConnection, 3}}},
         "1",
         "0"},
        {"closeConnections",
         [done](CoreController& c) -> QCoro::Task<QString> {
             // The operation has no value, so reaching "done" is the whole result, with or without
             // an answer. The text is read from the lambda's capture after the await; the
             // coroutine does not copy captures, but the table keeps the lambda alive during the
             // loop.
             co_await c.closeConnections();
             co_return done;
         },
         CoreMethod::closeConnections, nullptr, standard, true, done, done},
        {"resetConnections",
         [done](CoreController& c) -> QCoro::Task<QString> {
             co_await c.resetConnections();
             co_return done;
         },
         CoreMethod::resetConnections, nullptr, standard, true, done, done},
        {"closeConnection",
         [done](CoreController& c) -> QCoro::Task<QString> {
             co_await c.closeConnection("c1");
             co_return done;
         },
         CoreMethod::closeConnection, "c1", standard, true, done, done},
        {"getExternalProviders",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show((co_await c.getExternalProviders()).size()); },
         CoreMethod::getExternalProviders,
         nullptr,
         standard,
         {kProvider, 5},
         "1",
         "0"},
        {"getExternalProvider",
         [](CoreController& c) -> QCoro::Task<QString> {
             const auto provider = co_await c.getExternalProvider("p");
             // "none" stands for the empty optional, which is the stand-by value here.
             co_return provider ? provider->name : "none";
         },
         CoreMethod::getExternalProvider, "p", standard, kProvider, "p", "none"},
        {"updateGeoData",
         [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.updateGeoData("GEOIP")); },
         CoreMethod::updateGeoData, "GEOIP", standard, "", "\"\"", "\"\""},
        {"startListener", [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.startListener()); },
         CoreMethod::startListener, nullptr, standard, true, "true", "false"},
        {"stopListener", [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.stopListener()); },
         CoreMethod::stopListener, nullptr, standard, true, "true", "false"},
        {"crash",
         [done](CoreController& c) -> QCoro::Task<QString> {
             co_await c.crash();
             co_return done;
         },
         CoreMethod::crash, nullptr, standard, true, done, done},
        {"setupConfig",
         [setup](CoreController& c) -> QCoro::Task<QString> {
             const SetupParams params = setup;
             co_return show(co_await c.setupConfig(params));
         },
         CoreMethod::setupConfig,
         {{"selected-map", {{"Main", "JP"}}}, {"test-url", "http://t"}},
         45000,
         "",
         "\"\"",
         "\"setupConfig timeout\""},
        {"clearEffect", [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.clearEffect(7)); },
         CoreMethod::clearEffect, 7, standard, "ok", "\"ok\"", "\"\""},
        {"deleteFile", [](CoreController& c) -> QCoro::Task<QString> { co_return show(co_await c.deleteFile("/x")); },
         CoreMethod::deleteFile, "/x", standard, "", "\"\"", "\"\""},
    };
    // Each row runs its operation four times: with a good answer, with null, with no answer at
    // all, and with an answer of another type. No two rows share a method, so the entry left
    // behind by the last run cannot reach another row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string method = enumName(c.method).toStdString();
        answers[method] = c.answer;
        EXPECT_EQ(awaitTask(c.op(controller)), c.answered);
        EXPECT_EQ(bridge.written.last()["method"], method);
        EXPECT_EQ(bridge.written.last()["arguments"], c.arguments);

        // A null result is still a reply, so the stand-by value comes at once and the clock need
        // not move.
        answers[method] = nullptr;
        EXPECT_EQ(awaitTask(c.op(controller)), c.standBy);

        answers.erase(method);
        // Started without awaiting, because nothing would advance the clock while the test waited
        // for the result.
        const Future<QString> unanswered = startFuture(c.op(controller));
        // Pins the limit to the millisecond: getDelay must still be open at 5999 and finished at
        // 6000.
        clock.advance(c.limitMs - 1);
        EXPECT_FALSE(unanswered.isReady());
        clock.advance(1);
        ASSERT_TRUE(unanswered.isReady());
        EXPECT_EQ(unanswered.result(), c.standBy);

        // Text answers are replaced by the number 1 and all others by a text, so the type is wrong
        // in every row.
        answers[method] = c.answer.is_string() ? Json(1) : Json("of another type");
        try {
            awaitTask(c.op(controller));
            ADD_FAILURE() << "an answer of another type was taken";
        } catch (const CoreMethodException& e) {
            // A reply of the wrong type is an error of the call and must not be hidden behind the
            // stand-by value.
            EXPECT_EQ(e.code(), kTransportError);
        }
    }
}

TEST_F(ControllerTest, AFailedCallFailsTheOperationButNotTheUnawaitedOnes)
{
    failCalls = true;
    EXPECT_THROW(awaitTask(controller.getTraffic(false)), CoreMethodException);

    // These three give the caller nothing to await, so their refusal must not surface as an
    // exception here.
    controller.resetTraffic();
    controller.startLog();
    controller.stopLog();
    // The unawaited calls may reach the bridge only after the event loop has turned. The four are
    // getTraffic from above plus these three.
    ASSERT_TRUE(korvel::testing::waitUntil([this] { return methods.size() == 4; }));
    EXPECT_EQ(methods, (QStringList{"getTraffic", "resetTraffic", "startLog", "stopLog"}));
}

TEST_F(ControllerTest, EveryCallIsLoggedAndConfigurationBytesOnlyByTheirLength)
{
    // Both methods need an entry: without a reply the awaits below would hang, as nothing moves
    // the clock.
    answers["validateConfigBytes"] = "";
    answers["changeProxy"] = "";
    LogCapture logs;
    awaitTask(controller.validateConfigBytes("abc"));
    const ChangeProxyParams change{"Main", "JP"};
    awaitTask(controller.changeProxy(change));
    const QStringList lines = logs.texts(LogLevel::info).filter("Invoke method ");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Invoke method validateConfigBytes "));
    // The 4 is the length of the Base64 text "YWJj" that is sent, not of the three bytes "abc".
    EXPECT_TRUE(lines[0].endsWith(" [redacted bytes:4]"));
    EXPECT_FALSE(lines[0].contains("YWJj"));
    EXPECT_TRUE(lines[1].startsWith("Invoke method changeProxy "));
    EXPECT_TRUE(lines[1].endsWith(R"( {"group-name":"Main","proxy-name":"JP"})"));
}

// The traffic and connection polls repeat every second or two: they stay out of the in-app log.
TEST_F(ControllerTest, RoutinePollsStayOutOfTheInAppLog)
{
    // getProxies is not exempt from the log. It shows that the capture works, so that the absence
    // of the other three means something.
    for (const char* method : {"getTraffic", "getTotalTraffic", "getConnections", "getProxies"}) {
        answers[method] = nullptr;
    }
    LogCapture logs;
    awaitTask(controller.getTraffic(false));
    awaitTask(controller.getTotalTraffic(false));
    awaitTask(controller.getConnections());
    awaitTask(controller.getProxiesGroups("http://t", {}, {}, ProxiesSortType::none));
    const QStringList lines = logs.texts(LogLevel::info).filter("Invoke method ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Invoke method getProxies "));
}

TEST_F(ControllerTest, GeoDataIsCopiedOnlyWhereMissing)
{
    QDir().mkpath(paths.homeDirPath());
    QFile existing(QDir(paths.homeDirPath()).filePath("GEOSITE.dat"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    // Closing writes "mine" to disk before initGeo looks at the directory, and lets the file be
    // reopened for reading below.
    existing.close();

    awaitTask(controller.initGeo());
    // The existing GEOSITE.dat is not even read from the assets, and the other three come in this
    // fixed order.
    EXPECT_EQ(assetReads, (QStringList{"assets/data/GEOIP.metadb", "assets/data/GEOIP.dat", "assets/data/ASN.mmdb"}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "mine");
    QFile copied(QDir(paths.homeDirPath()).filePath("ASN.mmdb"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "assets/data/ASN.mmdb");
}

TEST_F(ControllerTest, InitSendsTheHomeDirectoryUnlessGeoDataFails)
{
    answers["initClash"] = true;
    EXPECT_TRUE(awaitTask(controller.init(11)));
    EXPECT_EQ(bridge.written.last()["arguments"],
              (Json{{"home-dir", paths.homeDirPath().toStdString()}, {"version", 11}}));
    // An unanswered init counts as not initialised instead of failing.
    answers["initClash"] = nullptr;
    EXPECT_FALSE(awaitTask(controller.init(11)));

    // The first init has already copied the geo files, so the loader would not be asked again.
    // Removing the directory makes them missing, and the loader then fails on the first one.
    QDir(paths.homeDirPath()).removeRecursively();
    assetsMissing = true;
    // Forgets the earlier initClash calls, so the empty list below proves that this init failed
    // before sending anything.
    methods.clear();
    EXPECT_EQ(failure(controller.init(11)), "no asset assets/data/GEOIP.metadb");
    EXPECT_TRUE(methods.isEmpty());
}

TEST_F(ControllerTest, ProfileConfigurationsAreCheckedAndTheirRulesRenamed)
{
    // No file has been written for profile 1 yet, and the failure comes without any answer having
    // been set up for getConfig.
    EXPECT_EQ(failure(controller.getConfig(1)), "Profile file not found");
    writeProfile(1);
    struct Case {
        const char* name;
        Json answer;
        QString expected;
    };
    // expected holds either the resulting JSON or the text of the failure. The core's "rule" key
    // comes out as "rules", and as null when it was missing. At least one of proxies and
    // proxy-providers must have content: an empty list and an empty object together count as no
    // proxies.
    const Case cases[] = {
        {"no answer", nullptr, "CoreMethodException(empty_result, Core returned an empty config result, null)"},
        {"empty", Json::object(), "getConfig returned empty config"},
        {"rules only", {{"rule", {"MATCH,DIRECT"}}}, "getConfig has no proxies"},
        {"empty providers",
         {{"proxies", Json::array()}, {"proxy-providers", Json::object()}},
         "getConfig has no proxies"},
        {"proxies",
         {{"proxies", {{{"name", "JP"}}}}, {"rule", {"MATCH,JP"}}},
         R"({"proxies":[{"name":"JP"}],"rules":["MATCH,JP"]})"},
        {"providers without rules",
         {{"proxy-providers", {{"p", Json::object()}}}},
         R"({"proxy-providers":{"p":{}},"rules":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers["getConfig"] = c.answer;
        // Both outcomes are compared with the same text, so a success where a failure is expected,
        // or the reverse, shows up as a mismatch.
        try {
            EXPECT_EQ(dumpJson(awaitTask(controller.getConfig(1))), c.expected);
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.expected);
        }
    }
    // The core is given the path of the profile file as a bare text, not its content.
    EXPECT_EQ(bridge.written.last()["arguments"], paths.getProfilePath(1).toStdString());
}

TEST_F(ControllerTest, GroupsComeSortedFromTheCoresProxies)
{
    // Main lists its members as B, A, so the order A, B can only come from the sorting. A and B
    // are plain proxies, which is why a single group results.
    answers["getProxies"] = {{"proxies",
                              {{"Main", {{"name", "Main"}, {"type", "Selector"}, {"all", {"B", "A"}}, {"now", "B"}}},
                               {"A", {{"name", "A"}, {"type", "Shadowsocks"}}},
                               {"B", {{"name", "B"}, {"type", "Vmess"}}}}},
                             {"all", {"Main", "A", "B"}}};
    const DelayMap delays;
    const Map<QString, QString> selected;
    const QList<Group> groups =
        awaitTask(controller.getProxiesGroups("http://t", delays, selected, ProxiesSortType::name));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].name, "Main");
    ASSERT_EQ(groups[0].all.size(), 2);
    EXPECT_EQ(groups[0].all[0].name, "A");
}

TEST_F(ControllerTest, AnUnexpectedEndBecomesACrashEvent)
{
    // The bridge drops the connection without the controller having been asked to close, which is
    // what makes this end a crash.
    bridge.disconnectCore();
    // Comparing the whole list also rules out a second event for the same end.
    EXPECT_EQ(listener.crashes, QStringList{"core done"});
    EXPECT_FALSE(controller.isConnected());
}

TEST_F(ControllerTest, AfterCloseCallsFailInsteadOfGivingStandByValues)
{
    awaitTask(controller.close());
    try {
        // An open controller would give an empty Traffic for a missing answer. After close the
        // caller must get an error instead, or it could take zeros for a real reading.
        awaitTask(controller.getTraffic(false));
        FAIL() << "the call did not fail";
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), kTransportDisconnected);
    }
    try {
        // Closing is final: the lifecycle refuses a later start with its own error type and code.
        awaitTask(controller.start());
        FAIL() << "the start did not fail";
    } catch (const DesktopCoreFailure& e) {
        EXPECT_EQ(e.code(), "lifecycle_closed");
    }
}

} // namespace
} // namespace korvel::core
