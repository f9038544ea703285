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
