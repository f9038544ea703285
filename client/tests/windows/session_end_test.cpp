// Logoff and shutdown as Windows announces them: WM_QUERYENDSESSION and WM_ENDSESSION sent to the running client's
// main window run the exit sequence (the system proxy it set cleared through WinINet) before the answer goes back,
// since the system may end the process right after. The client runs in a process of its own: Qt quits the
// application on WM_ENDSESSION, which no later test of this process would survive.

#include "app/global_state.h"
#include "app/system_action.h"
#include "core/network_cleanup.h"
#include "panel/config_service.h"
#include "registry.h"
#include "shell/client.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "support/event_wait.h"
#include "support/one_display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

namespace korvel::shell {
namespace {

using namespace windows_tests;

const QString kProxyValues = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
constexpr char kInProcessVariable[] = "KORVEL_TEST_SESSION_END_CLIENT";

struct RemovalCountingTray : TrayHost {
    void setIcon(const QString&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override { ++removed; }
    int removed = 0;
};

// A loopback address nobody answers at: the remote configuration, the update check and the address lookup stay on
// this machine.
QString deadLoopback(const QString& path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(probe.serverPort()).arg(path);
}

ClientOptions sessionClientOptions(const QString& home, int* forcedExits, TrayHost* tray)
{
    ClientOptions o;
    o.application.dirs = {QDir(home).filePath(QStringLiteral("home")), home, home, home};
    o.application.forceExit = [forcedExits] { ++*forcedExits; };
    o.application.configSources.sources = {deadLoopback(QStringLiteral("oss.json"))};
    o.application.configSources.aliDnsEndpoint = deadLoopback(QStringLiteral("resolve"));
    o.application.configSources.dnsPodEndpoint = deadLoopback(QStringLiteral("dns-query"));
    o.application.configSources.cloudflareEndpoint = deadLoopback(QStringLiteral("dns-query"));
    o.application.ipServices = {};
    o.application.updateSources.aliDnsResolve = deadLoopback(QStringLiteral("resolve"));
    o.application.updateSources.cloudflareDnsQuery = deadLoopback(QStringLiteral("dns-query"));
    o.application.updateSources.fallbackUpdateUrl = deadLoopback(QStringLiteral("update"));
    o.instanceName = QStringLiteral("korvel-units-") + QUuid::createUuid().toString(QUuid::Id128);
    o.trayHost = tray;
    testing::onOneDisplay(o);
    return o;
}

// The child's output, each line marked, so that its summary is not read as this run's.
std::string quoted(const QString& output)
{
    QString marked;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        marked += QStringLiteral("\n  child| ") + line.trimmed();
    }
    return marked.toStdString();
}

bool windowsPlatform() { return QGuiApplication::platformName() == QLatin1String("windows"); }

// The half that runs in the child process.
TEST(WindowsSessionEndClient, EndOfSessionMessagesToTheMainWindowRunTheExitSequence)
{
    if (!qEnvironmentVariableIsSet(kInProcessVariable)) {
        GTEST_SKIP() << "run in a process of its own by TheSystemsEndOfSessionClearsTheSystemProxyBeforeTheProcessEnds";
    }
    ASSERT_TRUE(windowsPlatform());
    QTemporaryDir home;
    int forcedExits = 0;
    RemovalCountingTray tray;
    Client client(sessionClientOptions(home.path(), &forcedExits, &tray));
    ASSERT_EQ(client.state(), ClientState::running);
    bool attached = false;
    QObject::connect(client.shell(), &Shell::attached, [&] { attached = true; });
    ASSERT_TRUE(testing::waitUntil([&] { return attached; }, 30000));
    app::Application& application = *client.application();

    // The client's own system proxy, as a run with the system proxy on leaves it.
    ASSERT_TRUE(testing::awaitTask(application.networkCleanup().startSystemProxy(7891, {})));
    ASSERT_EQ(readDword(kProxyValues, QStringLiteral("ProxyEnable")), 1u);
    ASSERT_EQ(readText(kProxyValues, QStringLiteral("ProxyServer")), QStringLiteral("127.0.0.1:7891"));
    ASSERT_TRUE(application.networkCleanup().hasStaleProxyMarker());

    MainWindow& window = client.shell()->mainWindow();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(window.isWindow());
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    ASSERT_TRUE(IsWindow(hwnd));
    bool aboutToQuit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { aboutToQuit = true; });

    // The system asks; the whole sequence has run when the answer comes back, and the answer lets the session end.
    const LRESULT mayEnd = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    EXPECT_EQ(mayEnd, TRUE);
    EXPECT_TRUE(application.systemAction().isExiting());
    EXPECT_EQ(forcedExits, 1);
    EXPECT_EQ(readDword(kProxyValues, QStringLiteral("ProxyEnable")), 0u);
    EXPECT_FALSE(application.networkCleanup().hasStaleProxyMarker());
    EXPECT_GE(tray.removed, 1);
    EXPECT_FALSE(aboutToQuit);

    // The session ends: the application is told to quit, and the sequence does not run again.
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(aboutToQuit);
    testing::settle(50);
    EXPECT_EQ(forcedExits, 1);
}

TEST(WindowsSessionEnd, TheSystemsEndOfSessionClearsTheSystemProxyBeforeTheProcessEnds)
{
    if (qEnvironmentVariableIsSet(kInProcessVariable)) {
        GTEST_SKIP() << "the parent half";
    }
    if (!windowsPlatform()) {
        GTEST_SKIP() << "needs the windows platform plug-in (QT_QPA_PLATFORM=windows) for a real window, not "
                     << QGuiApplication::platformName().toStdString();
    }
    const SavedValues saved{
        kProxyValues, {QStringLiteral("ProxyEnable"), QStringLiteral("ProxyServer"), QStringLiteral("ProxyOverride")}};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInProcessVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowsSessionEndClient.*")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QString output;
    const auto reported = [&] {
        output += QString::fromLocal8Bit(child.readAll());
        return output.contains(QStringLiteral("[  PASSED  ]")) || output.contains(QStringLiteral("[  FAILED  ]"));
    };
    ASSERT_TRUE(testing::waitUntil(reported, 90000)) << quoted(output);
    // The client's own forceExit ends its process; here the test's stands in, and the process ends on its own.
    const bool ended = child.waitForFinished(15000);
    output += QString::fromLocal8Bit(child.readAll());
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] WindowsSessionEndClient."))) << quoted(output);
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << quoted(output);
    if (ended) {
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    } else {
        // Under wine the child's ordinary end after the test (no forceExit) does not come; the real client ends in
        // forceExit, which the test records instead.
        RecordProperty("childEnded", "no: killed 15 s after its test");
        std::printf("note: the child process did not end on its own after its test; killed\n");
    }
    EXPECT_EQ(readDword(kProxyValues, QStringLiteral("ProxyEnable")), 0u);
}

} // namespace
} // namespace korvel::shell
