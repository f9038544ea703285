/*
 * Checks how running and stopped states are applied to the system proxy, when a setting found at
 * the start is cleared, and how the guard takes the proxy back. The system proxy is a JSON file in
 * a temporary folder, which tests read back as one line of text or rewrite to play another
 * program. State changes queue jobs, so a test awaits settled() before it looks. NetworkCleanup
 * keeps a marker in the same folder that outlives a run, and a manual clock drives the guard's
 * timer.
 */
#include "platform/proxy_manager_state.h"

#include "base/json.h"
#include "core/state_file_system_proxy.h"
#include "util/file_ext.h"

#include "support/event_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// The stand-in system proxy, failing its first sets when told to.
class FlakyProxy : public core::StateFileSystemProxy {
public:
    using StateFileSystemProxy::StateFileSystemProxy;
    // Counts down with each failing start; at 0 the calls reach the base class again.
    int failingStarts = 0;

    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override
    {
        if (failingStarts > 0) {
            --failingStarts;
            // Thrown before the base class is called, so a failing start leaves the state file as
            // it was.
            throw Error("the proxy channel has no handler");
        }
        return StateFileSystemProxy::startProxy(port, std::move(bypassDomain));
    }
};

ProxyState running(qint64 port, QList<QString> bypass = {QStringLiteral("localhost")})
{
    ProxyState state;
    state.isStart = true;
    state.systemProxy = true;
    state.port = port;
    state.bypassDomain = std::move(bypass);
    return state;
}

// isStart and systemProxy keep their defaults. The port still matters, because a setting found at
// the start is compared with it.
ProxyState stopped(qint64 port)
{
    ProxyState state;
    state.port = port;
    return state;
}

class ProxyManagerStateTest : public ::testing::Test {
protected:
    // Finishes at once, so a cleanup does not touch the DNS cache of the machine that runs the
    // tests.
    core::NetworkCleanup::DnsFlush noFlush = []() -> QCoro::Task<> { co_return; };

    // What the system proxy is set to, as "on 127.0.0.1:7890 localhost" or "off ...".
    QString setting() const
    {
        QFile file(proxy.statePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return QStringLiteral("none");
        }
        const Json state = parseJson(file.readAll());
        QStringList bypass;
        for (const Json& entry : state.value("bypass", Json::array())) {
            bypass.append(qstr(entry));
        }
        // With an empty bypass list the text ends in a blank, which is why some expected values
        // below do too.
        return QStringLiteral("%1 %2 %3")
            .arg(state.value("enable", false) ? QStringLiteral("on") : QStringLiteral("off"),
                 qstr(state.value("server", "")), bypass.join(QLatin1Char(',')));
    }

    // Another program takes the system proxy.
    void setElsewhere(const QString& server)
    {
        // Written past the proxy object and NetworkCleanup, so no marker of the client goes with
        // it.
        const Json state{{"enable", true}, {"server", server.toStdString()}, {"bypass", Json::array()}};
        file_ext::safeWriteAsString(proxy.statePath(), dumpJson(state));
    }

    // Declared before the proxy, which is built from its path.
    QTemporaryDir home;
    FlakyProxy proxy{home.path()};
    ManualClock clock;
};

TEST_F(ProxyManagerStateTest, ProxyLeftByACrashIsClearedAtTheNextStart)
{
    {
        // The previous run set the proxy and died without clearing it.
        core::NetworkCleanup previous(&proxy, home.path(), noFlush);
        // Started through the cleanup object, which leaves the marker in the home folder, and
        // never stopped.
        ASSERT_TRUE(awaitTask(previous.startSystemProxy(7890, {QStringLiteral("localhost")})));
    }
    ASSERT_EQ(setting(), QStringLiteral("on 127.0.0.1:7890 localhost"));

    core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
    ASSERT_TRUE(cleanup.hasStaleProxyMarker());
    ProxyManagerState state(cleanup, clock);
    // This run's mixed port differs: the marker alone tells the setting is the client's.
    state.proxyStateChanged(stopped(7891));
    awaitTask(state.settled());
    // Clearing only switches the setting off; the server and the bypass list stay in the file.
    EXPECT_EQ(setting(), QStringLiteral("off 127.0.0.1:7890 localhost"));
    EXPECT_FALSE(cleanup.hasStaleProxyMarker());
}

TEST_F(ProxyManagerStateTest, ProxyAtTheClientsMixedPortIsClearedWithoutAMarker)
{
    // The marker was lost (a home that could not be written); the setting still names the client's own port.
    setElsewhere(QStringLiteral("127.0.0.1:7890"));
    core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
    ProxyManagerState state(cleanup, clock);
    state.proxyStateChanged(stopped(7890));
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("off 127.0.0.1:7890 "));
}

TEST_F(ProxyManagerStateTest, AnotherProgramsProxyIsNeverClearedAtStartOrEnd)
{
    struct Case {
        const char* name;
        QString server;
    };
    const Case cases[] = {
        {"another loopback port", QStringLiteral("127.0.0.1:8888")},
        {"a proxy elsewhere on the network", QStringLiteral("10.0.0.2:7890")},
    };
    for (const Case& c : cases) {
        setElsewhere(c.server);
        {
            core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
            ProxyManagerState state(cleanup, clock);
            state.proxyStateChanged(stopped(7890));
            awaitTask(state.settled());
            EXPECT_EQ(setting(), QStringLiteral("on %1 ").arg(c.server)) << c.name;
        }
        // Leaving the tree clears only the client's proxy either.
        korvel::testing::settle();
        // Looked at again after pending work has run, since a wrong clearing on destruction could
        // come later than the end of the scope.
        EXPECT_EQ(setting(), QStringLiteral("on %1 ").arg(c.server)) << c.name;
    }
}

TEST_F(ProxyManagerStateTest, RunSetsAndClearsTheProxyInOrder)
{
    // Outlives the state object in the block below, whose clearing on destruction still needs it.
    core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
    {
        ProxyManagerState state(cleanup, clock);
        state.proxyStateChanged(stopped(7890));
        state.proxyStateChanged(running(7890));
        // Queued without waiting for the jobs before it. Run in order, the last one decides, so
        // port 7891 and both bypass entries must stand at the end.
        state.proxyStateChanged(running(7891, {QStringLiteral("localhost"), QStringLiteral("*.lan")}));
        awaitTask(state.settled());
        EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:7891 localhost,*.lan"));
        EXPECT_TRUE(cleanup.hasStaleProxyMarker());

        state.proxyStateChanged(stopped(7891));
        awaitTask(state.settled());
        EXPECT_EQ(setting(), QStringLiteral("off 127.0.0.1:7891 localhost,*.lan"));
        EXPECT_FALSE(cleanup.hasStaleProxyMarker());

        state.proxyStateChanged(running(7890));
        awaitTask(state.settled());
    }
    // Leaving the tree clears what the run set.
    EXPECT_TRUE(waitUntil([&] { return setting().startsWith(QLatin1String("off")); }));
    // The marker goes together with the setting; left behind, it would make the next start clear a
    // proxy that is no longer the client's.
    EXPECT_FALSE(cleanup.hasStaleProxyMarker());
}

TEST_F(ProxyManagerStateTest, FailedJobIsLoggedAndLaterJobsStillRun)
{
    core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
    ProxyManagerState state(cleanup, clock);
    proxy.failingStarts = 1;
    state.proxyStateChanged(running(7890));
    // Queued behind the start that throws. It must still run, so one failed job may not stop the
    // queue.
    state.proxyStateChanged(running(7891));
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:7891 localhost"));

    // A port of 0 never reaches the system proxy.
    state.proxyStateChanged(running(0));
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:7891 localhost"));
}

TEST_F(ProxyManagerStateTest, GuardTakesTheProxyBackWithTheValuesCurrentAtTheTick)
{
    core::NetworkCleanup cleanup(&proxy, home.path(), noFlush);
    ProxyManagerState state(cleanup, clock);
    state.proxyStateChanged(running(7890));
    // The interval is in seconds and the clock counts milliseconds: 30 makes the tick due at
    // 30,000, so nothing happens at 29,999 and the next millisecond brings it.
    state.guardParamsChanged(ProxyGuardParams{7890, {QStringLiteral("localhost")}, 30});
    awaitTask(state.settled());

    setElsewhere(QStringLiteral("127.0.0.1:8888"));
    clock.advance(29'999);
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:8888 "));
    clock.advance(1);
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:7890 localhost"));

    // A new interval restarts the timer; the tick uses the newest values.
    clock.advance(20'000);
    // Twenty seconds into the old interval. Kept running, the old timer would tick after ten more;
    // restarted with 60 it stays silent through the next 40 seconds and ticks after another 20.
    // The new bypass list shows which values that tick used.
    state.guardParamsChanged(ProxyGuardParams{7890, {QStringLiteral("*.lan")}, 60});
    setElsewhere(QStringLiteral("127.0.0.1:8888"));
    clock.advance(40'000);
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:8888 "));
    clock.advance(20'000);
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:7890 *.lan"));

    // Guard off: the other program keeps the proxy.
    state.guardParamsChanged(std::nullopt);
    setElsewhere(QStringLiteral("127.0.0.1:8888"));
    // Ten of the last intervals pass without a tick.
    clock.advance(600'000);
    awaitTask(state.settled());
    EXPECT_EQ(setting(), QStringLiteral("on 127.0.0.1:8888 "));
    // The timer itself must be gone, not merely without effect when it fires.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace korvel::platform
