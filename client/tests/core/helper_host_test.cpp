// Who holds the helper's port, on the Linux stand-in of the service control manager and the TCP table (the
// helper's pid file and /proc), with the stand-in helper as a real process.

#include "core/desktop/helper_host.h"
#include "http_server/http_server.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

namespace korvel::core {
namespace {

using korvel::testing::waitUntil;
using Outcome = HelperPortGuard::Release::Outcome;

const QString kHelper = QFileInfo(KORVEL_FAKE_HELPER).canonicalFilePath();

class HelperHostTest : public ::testing::Test {
protected:
    ~HelperHostTest() override
    {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
    }

    // The stand-in helper listening on a port the system picked, its pid in the pid file.
    void startHelper()
    {
        helper.start(kHelper, {QStringLiteral("0"), pidFile, KORVEL_FAKE_CORE});
        ASSERT_TRUE(helper.waitForStarted());
        ASSERT_TRUE(waitUntil([this] { return QFile::exists(pidFile); }, 10'000));
        QFile portFile(pidFile + QStringLiteral(".port"));
        ASSERT_TRUE(portFile.open(QIODevice::ReadOnly));
        port = static_cast<quint16>(portFile.readAll().trimmed().toUInt());
        ASSERT_NE(port, 0);
    }

    void writePidFile(qint64 pid)
    {
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid));
    }

    QTemporaryDir dir;
    const QString pidFile = dir.filePath("KorvelHelperService.pid");
    quint16 port = 0; // the helper's, once started
    QProcess helper;
};

TEST_F(HelperHostTest, TheInstalledHelperOnThePortIsTrusted)
{
    startHelper();
    const auto host = platformHelperHost(kHelper, pidFile);
    EXPECT_EQ(host->listenerPids(port), QList<qint64>{helper.processId()});
    EXPECT_EQ(host->servicePid(), helper.processId());
    EXPECT_TRUE(host->runsHelper(helper.processId()));
    EXPECT_TRUE(HelperPortGuard(*host, port).isInstalledHelperListening());
}

TEST_F(HelperHostTest, AnythingElseOnThePortIsNotTrusted)
{
    startHelper();
    // The helper's pid file names another process.
    writePidFile(QCoreApplication::applicationPid());
    EXPECT_FALSE(HelperPortGuard(*platformHelperHost(kHelper, pidFile), port).isInstalledHelperListening());
    // Another executable holds the port under the right pid file.
    writePidFile(helper.processId());
    EXPECT_FALSE(HelperPortGuard(*platformHelperHost(KORVEL_FAKE_CORE, pidFile), port).isInstalledHelperListening());
    // Nobody listens.
    const standin::RefusingPort nobody;
    EXPECT_FALSE(HelperPortGuard(*platformHelperHost(kHelper, pidFile), nobody.port()).isInstalledHelperListening());
}

TEST_F(HelperHostTest, ASocketOfAnotherAccountIsNotTrusted)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a socket under another account needs root";
    }
    // The helper's executable (here: this test) holds the port under the right pid file. A socket another account
    // made is what a user who binds the port while the helper is stopped arranges (a reused pid, or the helper's
    // executable started by that user).
    constexpr qint64 kNobody = 65534;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    writePidFile(QCoreApplication::applicationPid());
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost, 0));
    QTcpServer foreign;
    ::setfsuid(static_cast<uid_t>(kNobody)); // a new socket belongs to the file-system uid
    const bool listening = foreign.listen(QHostAddress::LocalHost, 0);
    ::setfsuid(0);
    ASSERT_TRUE(listening);

    const auto host = platformHelperHost(self, pidFile);
    EXPECT_EQ(host->serviceAccount(), 0);
    EXPECT_EQ(host->listenerAccounts(own.serverPort()), QList<qint64>{0});
    EXPECT_TRUE(HelperPortGuard(*host, own.serverPort()).isInstalledHelperListening());
    EXPECT_EQ(host->listenerAccounts(foreign.serverPort()), QList<qint64>{kNobody});
    EXPECT_EQ(host->listenerPids(foreign.serverPort()), QList<qint64>{QCoreApplication::applicationPid()});
    EXPECT_FALSE(HelperPortGuard(*host, foreign.serverPort()).isInstalledHelperListening());
}

TEST_F(HelperHostTest, AStrangerOnThePortIsReportedAndLeftAlone)
{
    QTcpServer stranger;
    ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost, 0));
    const auto host = platformHelperHost(kHelper, pidFile);
    HelperPortGuard guard(*host, stranger.serverPort());
    const HelperPortGuard::Release release = guard.releasePortForInstall();
    EXPECT_EQ(release.outcome, Outcome::taken);
    EXPECT_EQ(release.pid, QCoreApplication::applicationPid());
    EXPECT_EQ(release.image, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_TRUE(stranger.isListening());
}

TEST_F(HelperHostTest, OnlyTheHelperIsEndedBeforeAnInstallation)
{
    startHelper();
    const auto stranger = platformHelperHost(KORVEL_FAKE_CORE, pidFile);
    EXPECT_EQ(HelperPortGuard(*stranger, port).releasePortForInstall().outcome, Outcome::taken);
    EXPECT_EQ(helper.state(), QProcess::Running);

    const auto host = platformHelperHost(kHelper, pidFile);
    EXPECT_EQ(HelperPortGuard(*host, port).releasePortForInstall().outcome, Outcome::ended);
    EXPECT_TRUE(helper.waitForFinished(10'000));
    EXPECT_EQ(HelperPortGuard(*host, port).releasePortForInstall().outcome, Outcome::free);
}

} // namespace
} // namespace korvel::core
