// The real client as a process: started over a temporary home, asked by the system to end, it clears the system
// proxy it owns and leaves no process behind; and a prepared process compiles no pattern to machine code.

#include "shell/client_process.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(ClientProcess, EndingOnTheSystemsRequestClearsTheSystemProxyAndLeavesNoProcess)
{
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(KORVEL_CLIENT_BINARY), {});
    ASSERT_TRUE(client.waitForStarted(10000));

    // The preference file appears once start-up has loaded the state; the home is wherever the platform put it.
    QString home;
    ASSERT_TRUE(korvel::testing::waitUntil(
        [&] {
            for (const QString& candidate :
                 {root.filePath(QStringLiteral("data/Korvel")), root.filePath(QStringLiteral("data/korvel")),
                  root.filePath(QStringLiteral(".local/share/Korvel"))}) {
                if (QFile::exists(QDir(candidate).filePath(QStringLiteral("shared_preferences.json")))) {
                    home = candidate;
                }
            }
            return !home.isEmpty();
        },
        30000));
    korvel::testing::settle(1000);
    ASSERT_EQ(client.state(), QProcess::Running);

    // A system proxy on the client's own port, as a run with the system proxy on leaves it.
    const QString statePath = QDir(home).filePath(QStringLiteral("system_proxy_state.json"));
    {
        QFile state(statePath);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write(R"({"enable": true, "server": "127.0.0.1:7892", "bypass": []})");
    }

    ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(15000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(readJson(statePath).value(QStringLiteral("enable")).toBool(true), false);
}

// The half run in a process of its own by the test below, where nothing has compiled a pattern before.
TEST(ClientProcess, PreparedProcessCompilesNoPatternToMachineCode)
{
    if (!qEnvironmentVariableIsSet("KORVEL_TEST_PREPARED_PROCESS")) {
        GTEST_SKIP() << "run by PreparedProcessLeavesNoPageWritableAndExecutable";
    }
    korvel::shell::prepareProcess();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) << "children would inherit it";
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("(a|b)+c(?:%1)?").arg(i)).match(QStringLiteral("abc")).hasMatch());
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        EXPECT_FALSE(line.contains(" rwxp ") || line.contains(" rwxs ")) << line.toStdString();
    }
}

TEST(ClientProcess, PreparedProcessLeavesNoPageWritableAndExecutable)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVEL_TEST_PREPARED_PROCESS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_ENABLE_REGEXP_JIT"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClientProcess.PreparedProcessCompilesNoPatternToMachineCode")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
