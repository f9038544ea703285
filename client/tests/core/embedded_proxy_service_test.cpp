/*
 * Checks how a fallback proxy is set up, chosen and used for requests, with a recording core and a
 * scripted host in place of the real ones. Enabling writes a small configuration, hands it to the
 * core, starts the listener, measures delays and selects a proxy; findProxy then tells where a
 * request goes. The core logs its calls in order and the host keeps each configuration written, so
 * tests can tell a full set-up from a mere new selection. The state of the main run, held by the
 * host, decides whether the configuration may be written at all.
 */
#include "async/completion.h"
#include "core/embedded_proxy_service.h"

#include "log_capture.h"
#include "support/event_wait.h"

#include <QHash>

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// The tests pass this address in with the call, whereas the one below reaches the service through
// the host's current configuration.
const QString kProbe = QStringLiteral("https://api.panel.example/api/v1/guest/comm/config");
const QString kRemoteTestUrl = QStringLiteral("https://probe.example/generate_204");

// The core as the controller reaches it: every call is logged in order; delays come from a table keyed
// "url name" (missing: no answer, -1); a set-up can be held until the test releases it. Answers are returned as
// copies: QCoro's co_return moves from a named lvalue, members included.
class RecordingCore : public FallbackProxyCore {
public:
    QStringList calls;
    QHash<QString, qint64> delays;
    QString setupAnswer;
    QString changeAnswer;
    std::optional<Completer<>> holdSetup;

    QCoro::Task<QString> setupConfigRaw(SetupParams params) override
    {
        // Logged before the wait, so a held set-up already shows in calls.
        calls.append(QStringLiteral("setupConfig ") + dumpJson(toJson(params)));
        if (holdSetup) {
            co_await holdSetup->future();
        }
        co_return QString(setupAnswer);
    }
    QCoro::Task<bool> startListener() override
    {
        calls.append(QStringLiteral("startListener"));
        co_return true;
    }
    QCoro::Task<QString> changeProxy(ChangeProxyParams params) override
    {
        calls.append(QStringLiteral("changeProxy ") + params.groupName + QLatin1Char(' ') + params.proxyName);
        co_return QString(changeAnswer);
    }
    QCoro::Task<Delay> getDelay(QString testUrl, QString proxyName) override
    {
        const QString key = testUrl + QLatin1Char(' ') + proxyName;
        calls.append(QStringLiteral("delay ") + key);
        // The key ends with the proxy's name, so a proxy called "broken" throws here before its
        // entry in the table is looked up.
        if (key.endsWith(QLatin1String("broken"))) {
            throw Error("transport_disconnected");
        }
        // Named (DEVELOPING.md, "Coroutines and asynchrony").
        Delay delay{proxyName, testUrl, delays.contains(key) ? std::optional(delays.value(key)) : std::nullopt};
        co_return delay;
    }
};

class FakeHost : public FallbackProxyHost {
public:
    bool runStarted = false;
    bool runSuspended = false;
    std::optional<RemoteConfig> current;
    std::optional<RemoteConfig> fetched;
    QStringList written;

    bool isProxyRunStarted() const override { return runStarted; }
    bool isProxyRunSuspended() const override { return runSuspended; }
    // Differs from the service's own port 17892, so an answer of findProxy shows which of the two
    // listeners was chosen.
    int mixedPort() const override { return 7890; }
    std::optional<RemoteConfig> currentRemoteConfig() const override { return current; }
    QCoro::Task<RemoteConfig> fetchRemoteConfig() override
    {
        // With nothing set, fetching throws, as if no source could be reached.
        if (!fetched) {
            throw Error("no remote configuration source answered");
        }
        co_return RemoteConfig(*fetched);
    }
    QCoro::Task<> writeCoreConfig(QString yaml) override
    {
        // The number of entries tells how often the configuration was written, even when the core
        // then refuses it.
        written.append(yaml);
        co_return;
    }
};

QList<Json> proxies(const char* json)
{
    QList<Json> out;
    for (const Json& p : Json::parse(json)) {
        out.append(p);
    }
    return out;
}

const QList<Json> kProxies = proxies(R"([{"name": "A", "type": "ss", "server": "a.example", "port": 1},
                                         {"name": "B", "type": "trojan", "server": "b.example", "port": 2}])");

class EmbeddedProxyServiceTest : public ::testing::Test {
protected:
    // The service is built from the core, the host and the clock, so it has to be declared after
    // them.
    EmbeddedProxyServiceTest() : service(core, host, 17892, clock)
    {
        RemoteConfig config;
        config.serviceTestUrl = kRemoteTestUrl;
        host.current = config;
    }

    ManualClock clock;
    RecordingCore core;
    FakeHost host;
    EmbeddedProxyService service;
};

TEST_F(EmbeddedProxyServiceTest, NormalisesTheFallbackProxies)
{
    const QList<Json> normalised = EmbeddedProxyService::normalizeProxies(proxies(R"([
        {"name": "A", "type": "ss"}, {"name": "A", "type": "vmess"}, {"name": "", "type": "ss"},
        {"name": "B"}, "not an object", {"name": 7, "type": "http"}
    ])"));
    // Of six entries two remain. The second "A" repeats a name, one name is empty, "B" has no type
    // and the string is not an object. The first "A" is kept with its type "ss", and a number is
    // accepted as a name.
    ASSERT_EQ(normalised.size(), 2);
    EXPECT_EQ(normalised[0], Json::parse(R"({"name": "A", "type": "ss"})"));
    EXPECT_EQ(normalised[1]["name"], 7);
}

TEST_F(EmbeddedProxyServiceTest, WritesTheMinimalConfigurationSelectsAndRoutesThroughItsPort)
{
    // -1 counts as no answer, so A drops out although its number is the lower one, and B wins with
    // 120.
    core.delays = {{kProbe + " A", -1}, {kProbe + " B", 120}};
    EXPECT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));

    ASSERT_EQ(host.written.size(), 1);
    // The whole text is compared, so a change to the order, the quoting or the indentation shows
    // up here.
    EXPECT_EQ(host.written[0].toStdString(),
              "mixed-port: 17892\n"
              "allow-lan: false\n"
              "mode: \"global\"\n"
              "log-level: \"silent\"\n"
              "ipv6: true\n"
              "tcp-concurrent: true\n"
              "unified-delay: true\n"
              "external-controller: \"\"\n"
              "proxies:\n"
              "  - name: \"A\"\n    type: \"ss\"\n    server: \"a.example\"\n    port: 1\n"
              "  - name: \"B\"\n    type: \"trojan\"\n    server: \"b.example\"\n    port: 2\n"
              "proxy-groups:\n"
              "  - name: \"GLOBAL\"\n    type: \"select\"\n    proxies:\n      - \"A\"\n      - \"B\"\n"
              "rules:\n"
              "  - \"MATCH,GLOBAL\"\n");
    // The set-up preselects A, the first proxy, because delays can be measured only once the core
    // runs; B replaces it afterwards. The remote test URL is handed to the core but not measured,
    // since the probe URL already gave a usable delay.
    EXPECT_EQ(core.calls, QStringList({
                              QStringLiteral(R"(setupConfig {"selected-map":{"GLOBAL":"A"},"test-url":")")
                                  + kRemoteTestUrl + QStringLiteral("\"}"),
                              QStringLiteral("startListener"),
                              QStringLiteral("delay ") + kProbe + QStringLiteral(" A"),
                              QStringLiteral("delay ") + kProbe + QStringLiteral(" B"),
                              QStringLiteral("changeProxy GLOBAL B"),
                          }));
    EXPECT_TRUE(service.isEnabled());
    EXPECT_EQ(service.findProxy(QUrl(kProbe)), "PROXY localhost:17892");
    // A loopback address goes direct even while the route is on.
    EXPECT_EQ(service.findProxy(QUrl(QStringLiteral("http://127.0.0.1:9090/x"))), "DIRECT");
}

TEST_F(EmbeddedProxyServiceTest, PicksTheLowestDelayPerTestUrlInTurn)
{
    const QList<Json> four = proxies(R"([{"name": "A", "type": "ss"}, {"name": "B", "type": "ss"},
                                         {"name": "C", "type": "ss"}, {"name": "D", "type": "ss"}])");
    struct Case {
        const char* name;
        QHash<QString, qint64> delays;
        const char* expected;
    } cases[] = {
        {"lowest wins", {{kProbe + " A", -1}, {kProbe + " B", 120}, {kProbe + " C", 120}, {kProbe + " D", 80}}, "D"},
        {"earlier wins a tie", {{kProbe + " A", -1}, {kProbe + " B", 120}, {kProbe + " C", 120}}, "B"},
        {"the test URL after the probe", {{kProbe + " A", -1}, {kRemoteTestUrl + " B", 90}}, "B"},
        {"nothing answers", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one service, so the calls of the previous case have to go before the
        // last call is checked.
        core.calls.clear();
        core.delays = c.delays;
        const bool enabled = awaitTask(service.enableWithProxies(four, kProbe));
        EXPECT_EQ(enabled, c.expected != nullptr);
        EXPECT_EQ(service.isEnabled(), enabled);
        if (c.expected) {
            EXPECT_EQ(core.calls.last(), QStringLiteral("changeProxy GLOBAL ") + QString::fromLatin1(c.expected));
        } else {
            EXPECT_EQ(service.findProxy(QUrl(kProbe)), "DIRECT");
        }
    }
}

TEST_F(EmbeddedProxyServiceTest, SameProxiesAreWrittenOnceUntilTheMainRunReplacesThem)
{
    core.delays = {{kProbe + " A", 50}};
    ASSERT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));
    core.calls.clear();
    ASSERT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));
    EXPECT_EQ(host.written.size(), 1);
    // The set-up is skipped for the same proxies, but the listener is still started and the choice
    // made anew.
    EXPECT_EQ(core.calls.first(), "startListener");

    // A profile set-up replaced the core's configuration: the route is off and the next enable writes again.
    service.mainConfigurationApplied();
    EXPECT_FALSE(service.isEnabled());
    host.runStarted = true;
    // The embedded route is off, yet requests still find a proxy: that of the main run, on its own
    // port.
    EXPECT_EQ(service.findProxy(QUrl(kProbe)), "PROXY localhost:7890");
    // Needed before enabling again, because while the main run is on the service leaves the
    // configuration alone and the count would stay at 1.
    host.runStarted = false;
    ASSERT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));
    EXPECT_EQ(host.written.size(), 2);
}

TEST_F(EmbeddedProxyServiceTest, ConcurrentEnablesWriteOneAfterTheOther)
{
    core.delays = {{kProbe + " A", 50}};
    // Has to be set before the first task starts, or its set-up would run straight through.
    core.holdSetup.emplace();
    bool firstDone = false;
    bool secondDone = false;
    // Kept as named locals because a coroutine lambda reads its captures from the closure object,
    // which must outlive the tasks a and b.
    auto first = [&]() -> QCoro::Task<> { firstDone = co_await service.enableWithProxies(kProxies, kProbe); };
    auto second = [&]() -> QCoro::Task<> { secondDone = co_await service.enableWithProxies(kProxies, kProbe); };
    QCoro::Task<> a = first();
    QCoro::Task<> b = second();
    ASSERT_TRUE(waitUntil([&] { return host.written.size() == 1; }));
    clock.advance(200); // the second one polls while the first one writes
    // The first task is held in its set-up and the second waits for it, so neither has reached the
    // listener.
    EXPECT_EQ(core.calls.count(QStringLiteral("startListener")), 0);

    core.holdSetup->complete();
    core.holdSetup.reset();
    // Gives the waiting task time for one more poll, in which it sees that the first has finished.
    clock.advance(50);
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    // The second task finds the same proxies already in place and writes nothing, though it starts
    // the listener itself, which gives the count of 2 below.
    EXPECT_EQ(host.written.size(), 1);
    EXPECT_EQ(core.calls.count(QStringLiteral("startListener")), 2);
}

TEST_F(EmbeddedProxyServiceTest, MainRunKeepsItsConfiguration)
{
    host.runStarted = true;
    core.delays = {{kProbe + " B", 70}};
    testing::LogCapture log;
    EXPECT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));
    EXPECT_TRUE(host.written.isEmpty());
    EXPECT_FALSE(core.calls.join(QLatin1Char('\n')).contains(QLatin1String("setupConfig")));
    // Only the configuration is left alone; the delays are still measured and a proxy is selected
    // in the running core.
    EXPECT_EQ(core.calls.last(), "changeProxy GLOBAL B");
    EXPECT_TRUE(log.texts(LogLevel::info)
                    .contains(QStringLiteral("Skip embedded proxy runtime setup while main proxy is running")));
}

TEST_F(EmbeddedProxyServiceTest, FailuresTurnTheRouteOff)
{
    testing::LogCapture log;
    core.delays = {{kProbe + " A", 50}};
    ASSERT_TRUE(awaitTask(service.enableWithProxies(kProxies, kProbe)));

    // Any text in the core's answer is an error message; an empty answer means success.
    core.changeAnswer = QStringLiteral("proxy not found");
    EXPECT_FALSE(awaitTask(service.enableWithProxies(kProxies, kProbe)));
    EXPECT_FALSE(service.isEnabled());

    // A set-up the core refuses leaves the signature as it was, so the next attempt writes again.
    core.changeAnswer.clear();
    core.setupAnswer = QStringLiteral("invalid config");
    const QList<Json> other = proxies(R"([{"name": "C", "type": "ss"}])");
    EXPECT_FALSE(awaitTask(service.enableWithProxies(other, kProbe)));
    EXPECT_FALSE(awaitTask(service.enableWithProxies(other, kProbe)));
    // One write from the first enable and one for each refused attempt. The enable that failed at
    // the selection had the same proxies and wrote nothing.
    EXPECT_EQ(host.written.size(), 3);

    // A test that fails is skipped.
    core.setupAnswer.clear();
    // The entry of 10 would beat A's 60 if it were read. The call throws first, so A is chosen.
    core.delays = {{kProbe + " broken", 10}, {kProbe + " A", 60}};
    EXPECT_TRUE(awaitTask(service.enableWithProxies(proxies(R"([{"name": "broken", "type": "ss"},
                                                                {"name": "A", "type": "ss"}])"),
                                                    kProbe)));
    // Three warnings for three failed enables; the skipped delay test adds none.
    EXPECT_EQ(log.texts(LogLevel::warning),
              QStringList({QStringLiteral("Embedded proxy select failed: proxy not found"),
                           QStringLiteral("Enable embedded proxy failed: invalid config"),
                           QStringLiteral("Enable embedded proxy failed: invalid config")}));

    // Nothing usable: false, and nothing reaches the core.
    core.calls.clear();
    // The empty name is filtered out, which leaves no proxy to set up.
    EXPECT_FALSE(awaitTask(service.enableWithProxies(proxies(R"([{"name": "", "type": "ss"}])"), kProbe)));
    EXPECT_TRUE(core.calls.isEmpty());
}

TEST_F(EmbeddedProxyServiceTest, TakesTheRemoteConfigurationsProxies)
{
    // Without a probe URL the remote test URL from the host's configuration is the one measured,
    // hence the key.
    core.delays = {{kRemoteTestUrl + " B", 40}};
    RemoteConfig given;
    given.fallbackProxies = kProxies;
    EXPECT_TRUE(awaitTask(service.enableFromRemoteConfig(std::nullopt, given)));

    host.current.reset();
    // Neither a given nor a current configuration exists, so the service fetches one. The error
    // from the host ends as false and does not reach the caller.
    EXPECT_FALSE(awaitTask(service.enableFromRemoteConfig(kProbe))); // fetching fails
    host.fetched = given;
    core.delays = {{kProbe + " A", 40}};
    EXPECT_TRUE(awaitTask(service.enableFromRemoteConfig(kProbe)));
}

TEST_F(EmbeddedProxyServiceTest, FindProxyFollowsTheMainRun)
{
    EXPECT_EQ(service.findProxy(QUrl(kProbe)), "DIRECT");
    host.runStarted = true;
    EXPECT_EQ(service.findProxy(QUrl(kProbe)), "PROXY localhost:7890");
    // The run still counts as started, but while it is suspended its port is not used.
    host.runSuspended = true;
    EXPECT_EQ(service.findProxy(QUrl(kProbe)), "DIRECT");
}

} // namespace
} // namespace korvel::core
