// The controller's own steps (geo data, profile configurations, close) and the service's crash events, over
// the real call protocol and lifecycle with the in-memory bridge playing the core.

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "fake_ipc_bridge.h"
#include "fake_launcher.h"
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

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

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

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        bridge.onRequest = [this](const Json& request) {
            const std::string method = request["method"].get<std::string>();
            methods << QString::fromStdString(method);
            if (const auto it = answers.find(method); it != answers.end()) {
                bridge.reply(qstr(request["id"]), it->second);
            }
        };
        events.addListener(&listener);
        const Future<> started = service.start();
        clock.advance(0);
        EXPECT_TRUE(controller.isConnected());
    }

    ~ControllerTest() override { awaitTask(controller.close()); }

    // The failure's text.
    template <class T>
    QString failure(QCoro::Task<T> task)
    {
        try {
            awaitTask(std::move(task));
            return "no failure";
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    void writeProfile(qint64 id)
    {
        QDir().mkpath(paths.profilesPath());
        QFile file(paths.getProfilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("stored");
    }

    QTemporaryDir home;
    AppPath paths{AppPath::Dirs{home.filePath("home"), home.path(), home.path(), home.path()}};
    QStringList assetReads;
    bool assetsMissing = false;
    ManualClock clock;
    FakeIpcBridge bridge{clock};
    QStringList launcherLog;
    FakeLauncher launcher{bridge, launcherLog};
    std::map<std::string, Json> answers;
    QStringList methods;
    CoreEventManager events;
    CrashListener listener;
    CoreService service{
        std::make_unique<DesktopCoreLifecycle>(
            [this] { return std::make_unique<IPCCoreTransport>(kPipe, bridge, clock); }, launcher.resolver(), clock),
        events, clock};
    CoreController controller{service, paths, [this](const QString& asset) {
                                  if (assetsMissing) {
                                      throw Error("no asset " + asset);
                                  }
                                  assetReads << asset;
                                  return asset.toUtf8();
                              }};
};

TEST_F(ControllerTest, GeoDataIsCopiedOnlyWhereMissing)
{
    QDir().mkpath(paths.homeDirPath());
    QFile existing(QDir(paths.homeDirPath()).filePath("GEOSITE.dat"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    awaitTask(controller.initGeo());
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

    QDir(paths.homeDirPath()).removeRecursively();
    assetsMissing = true;
    methods.clear();
    EXPECT_EQ(failure(controller.init(11)), "no asset assets/data/GEOIP.metadb");
    EXPECT_TRUE(methods.isEmpty());
}

TEST_F(ControllerTest, ProfileConfigurationsAreCheckedAndTheirRulesRenamed)
{
    EXPECT_EQ(failure(controller.getConfig(1)), "Profile file not found");
    writeProfile(1);
    struct Case {
        const char* name;
        Json answer;
        QString expected;
    };
    const Case cases[] = {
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
        try {
            EXPECT_EQ(dumpJson(awaitTask(controller.getConfig(1))), c.expected);
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.expected);
        }
    }
    EXPECT_EQ(bridge.written.last()["arguments"], paths.getProfilePath(1).toStdString());
}

TEST_F(ControllerTest, GroupsComeSortedFromTheCoresProxies)
{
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
    bridge.disconnectCore();
    EXPECT_EQ(listener.crashes, QStringList{"core done"});
    EXPECT_FALSE(controller.isConnected());
}

TEST_F(ControllerTest, AfterCloseCallsFailInsteadOfGivingStandByValues)
{
    awaitTask(controller.close());
    try {
        awaitTask(controller.getTraffic(false));
        FAIL() << "the call did not fail";
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), kTransportDisconnected);
    }
    try {
        awaitTask(controller.start());
        FAIL() << "the start did not fail";
    } catch (const DesktopCoreFailure& e) {
        EXPECT_EQ(e.code(), "lifecycle_closed");
    }
}

} // namespace
} // namespace korvel::core
