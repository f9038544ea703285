/*
 * Drives NetworkCleanup against a scripted system proxy and a temporary directory, and checks what
 * it leaves behind. The fixture makes three effects visible: the calls the proxy receives, the
 * marker file on disk and the number of DNS flushes. A test sets the scripted answers or leaves a
 * marker, runs one coroutine to its end with awaitTask and compares those effects. The last test
 * works on StateFileSystemProxy by itself, through the JSON state file it writes and reads back.
 */
#include "core/network_cleanup.h"
#include "core/state_file_system_proxy.h"

#include "log_capture.h"
#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;

// A system proxy whose answers the test sets; it records the calls it gets.
class ScriptedProxy : public SystemProxy {
public:
    QStringList calls;
    bool startAnswer = true;
    bool stopAnswer = true;
    // Makes stopProxy() throw after recording its call, which the tests keep apart from an answer
    // of false.
    bool stopThrows = false;
    std::optional<int> currentPort;

    QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) override
    {
        calls.append(QStringLiteral("start %1 %2").arg(port).arg(bypassDomain.join(QLatin1Char(','))));
        co_return startAnswer;
    }
    QCoro::Task<bool> stopProxy() override
    {
        calls.append(QStringLiteral("stop"));
        if (stopThrows) {
            throw Error("no handler for the proxy channel");
        }
        co_return stopAnswer;
    }
    QCoro::Task<std::optional<int>> loopbackPort() override { co_return currentPort; }
};

class NetworkCleanupTest : public ::testing::Test {
protected:
    NetworkCleanupTest()
        : cleanup(&proxy, home.path(), [this]() -> QCoro::Task<> {
              ++flushes;
              co_return;
          })
    {
    }

    // The file is empty, unlike the "1" a successful start writes, so tests using it depend on the
    // marker's existence and not on its content.
    void leaveMarker() { QFile(cleanup.markerPath()).open(QIODevice::WriteOnly); }
    bool markerExists() const { return QFile::exists(cleanup.markerPath()); }

    QTemporaryDir home;
    ScriptedProxy proxy;
    int flushes = 0;
    // Declared last because members are built in declaration order, and its constructor takes the
    // path of home and the address of proxy.
    NetworkCleanup cleanup;
};

TEST_F(NetworkCleanupTest, StartWritesTheMarkerOnlyWhenTheProxyWasSet)
{
    // Port 0 is refused before the proxy is asked, so no call is recorded.
    EXPECT_FALSE(awaitTask(cleanup.startSystemProxy(0, {})));
    EXPECT_TRUE(proxy.calls.isEmpty());
    EXPECT_FALSE(markerExists());

    proxy.startAnswer = false;
    EXPECT_FALSE(awaitTask(cleanup.startSystemProxy(7890, {QStringLiteral("localhost")})));
    EXPECT_FALSE(markerExists());

    proxy.startAnswer = true;
    EXPECT_TRUE(awaitTask(cleanup.startSystemProxy(7890, {QStringLiteral("localhost"), QStringLiteral("*.lan")})));
    QFile marker(cleanup.markerPath());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), "1");
    EXPECT_EQ(marker.fileName(), QDir(home.path()).filePath(QStringLiteral("system_proxy_active.marker")));
    // Two entries for three starts: port 0 did not reach the proxy, while the start it answered
    // with false did.
    EXPECT_EQ(proxy.calls,
              QStringList({QStringLiteral("start 7890 localhost"), QStringLiteral("start 7890 localhost,*.lan")}));
}

TEST_F(NetworkCleanupTest, StopRemovesTheMarkerWhateverTheAnswer)
{
    leaveMarker();
    proxy.stopAnswer = false;
    EXPECT_FALSE(awaitTask(cleanup.stopSystemProxy()));
    EXPECT_EQ(proxy.calls, QStringList{QStringLiteral("stop")});
    EXPECT_FALSE(markerExists());
    EXPECT_EQ(flushes, 0);

    // A failing proxy passes its failure on and the marker stays for the next start.
    leaveMarker();
    proxy.stopThrows = true;
    EXPECT_THROW(awaitTask(cleanup.stopSystemProxy(true)), Error);
    EXPECT_TRUE(markerExists());
}

TEST_F(NetworkCleanupTest, StopLeavesAProxyOfSomebodyElseAlone)
{
    // One sign is enough to stop the proxy: a marker, a start in this run, or a current loopback
    // port equal to the own port. Current 7890 with own port 7890 is cleared; 8080 with 7890 is
    // not, and 7890 with own port 0 is not, as 0 stands for unknown.
    struct Case {
        const char* name;
        bool marker;
        bool setThisRun;
        std::optional<int> current;
        int ownPort;
        bool cleared;
    } cases[] = {
        {"marker left by this client", true, false, std::nullopt, 0, true},
        {"set in this run", false, true, 7890, 0, true},
        {"points at the own port", false, false, 7890, 7890, true},
        {"another loopback port", false, false, 8080, 7890, false},
        {"elsewhere or off", false, false, std::nullopt, 7890, false},
        {"own port unknown", false, false, 7890, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, so that a start remembered from the "set in this run" row
        // does not count for later rows.
        NetworkCleanup fresh(&proxy, home.path(), []() -> QCoro::Task<> { co_return; });
        if (c.setThisRun) {
            ASSERT_TRUE(awaitTask(fresh.startSystemProxy(7890, {})));
            // Takes away the marker but not the object's memory of its start, so this row tests
            // that memory alone.
            fresh.clearProxyMarker();
        }
        if (c.marker) {
            leaveMarker();
        }
        proxy.currentPort = c.current;
        // Without this, the stop recorded for an earlier row would still be found in the list.
        proxy.calls.clear();
        // The answer is true even for rows where the proxy is left alone, so only the recorded
        // calls tell the two apart.
        EXPECT_TRUE(awaitTask(fresh.stopSystemProxy(false, c.ownPort)));
        EXPECT_EQ(proxy.calls.contains(QStringLiteral("stop")), c.cleared);
        EXPECT_FALSE(markerExists());
    }
}

TEST_F(NetworkCleanupTest, RecoversFromAnAbnormalExit)
{
    // Inside korvel::core, testing means korvel::core::testing; Google Test's namespace needs the
    // leading colons.
    testing::LogCapture log;
    awaitTask(cleanup.recoverFromAbnormalExit());
    EXPECT_TRUE(proxy.calls.isEmpty());
    EXPECT_EQ(flushes, 0);

    leaveMarker();
    awaitTask(cleanup.recoverFromAbnormalExit());
    EXPECT_EQ(proxy.calls, QStringList{QStringLiteral("stop")});
    // Recovery flushes the DNS cache once, whereas the plain stop without arguments does not
    // flush.
    EXPECT_EQ(flushes, 1);
    EXPECT_FALSE(markerExists());
    EXPECT_EQ(log.texts(LogLevel::warning),
              QStringList{QStringLiteral("detected stale system proxy from abnormal exit, recovering network")});
}

TEST_F(NetworkCleanupTest, WithoutASystemProxyNothingIsTouched)
{
    NetworkCleanup none(nullptr, home.path(), [this]() -> QCoro::Task<> {
        ++flushes;
        co_return;
    });
    leaveMarker();
    EXPECT_FALSE(awaitTask(none.startSystemProxy(7890, {})));
    EXPECT_FALSE(awaitTask(none.stopSystemProxy(true)));
    // With no proxy to stop, the marker is kept and even a stop called with true flushes nothing.
    EXPECT_TRUE(markerExists());
    EXPECT_EQ(flushes, 0);
}

TEST_F(NetworkCleanupTest, TheDnsFlushNeverFails)
{
    // The co_return after the throw makes the lambda a coroutine, so the error travels in the task
    // and surfaces when it is awaited, not at the call.
    NetworkCleanup failing(&proxy, home.path(), []() -> QCoro::Task<> {
        throw Error("ipconfig is missing");
        co_return;
    });
    EXPECT_NO_THROW(awaitTask(failing.flushSystemDnsCache()));

    // The command runner waits for the program's end and shrugs off one that cannot start.
    const QString done = QDir(home.path()).filePath(QStringLiteral("flushed"));
    // The shell creates the file only after its sleep, so the file exists afterwards only if the
    // task waited for the program's end.
    awaitTask(NetworkCleanup::commandFlush(QStringLiteral("sh"),
                                           {QStringLiteral("-c"), QStringLiteral("sleep 0.1; : > ") + done})());
    EXPECT_TRUE(QFile::exists(done));
    EXPECT_NO_THROW(awaitTask(NetworkCleanup::commandFlush(QStringLiteral("/nonexistent/flush"), {})()));
}

TEST(StateFileSystemProxy, RecordsTheSettingInItsStateFile)
{
    QTemporaryDir home;
    StateFileSystemProxy proxy(home.path());
    EXPECT_EQ(awaitTask(proxy.loopbackPort()), std::nullopt);

    // 70000 is above the highest port, 65535; it is refused before a state file is written.
    EXPECT_FALSE(awaitTask(proxy.startProxy(70000, {})));
    EXPECT_FALSE(QFile::exists(proxy.statePath()));

    EXPECT_TRUE(awaitTask(proxy.startProxy(7890, {QStringLiteral("localhost")})));
    EXPECT_EQ(awaitTask(proxy.loopbackPort()), 7890);
    QFile state(proxy.statePath());
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(state.readAll()),
              Json::parse(R"({"enable": true, "server": "127.0.0.1:7890", "bypass": ["localhost"]})"));
    // The loop below opens this same QFile again for writing, which fails on a file that is still
    // open.
    state.close();

    EXPECT_TRUE(awaitTask(proxy.stopProxy()));
    EXPECT_EQ(awaitTask(proxy.loopbackPort()), std::nullopt);

    // A port is reported only for a boolean true in enable, a loopback host and a port in range:
    // localhost:3128 gives 3128, while 99999, the string "yes" and text that is not JSON give
    // none.
    struct Case {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {R"({"enable": true, "server": "proxy.corp.example:8080"})", std::nullopt},
        {R"({"enable": true, "server": "localhost:3128"})", 3128},
        {R"({"enable": true, "server": "[::1]:7890"})", 7890},
        {R"({"enable": true, "server": "127.0.0.1:99999"})", std::nullopt},
        {R"({"enable": "yes", "server": "127.0.0.1:7890"})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(c.text);
        // Closing writes out the buffered text before loopbackPort() reads the file.
        state.close();
        EXPECT_EQ(awaitTask(proxy.loopbackPort()), c.port);
    }
}

} // namespace
} // namespace korvel::core
