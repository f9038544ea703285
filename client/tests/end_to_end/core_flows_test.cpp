// The core as a user meets it: a mixed port moved in the settings' port dialog while connected carries the traffic
// at once and after the next re-apply.

#include "demo_fixture.h"

#include "pages/dashboard/top_row.h"
#include "providers/setting_providers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace korvel::demo {
namespace {

using testing::settle;

// Adds a loopback echo server to the demo client, so a test can prove that a port carries traffic
// to a destination and back, not merely that it accepts connections.
class CoreFlowsTest : public DemoEndToEndTest {
protected:
    void SetUp() override
    {
        DemoEndToEndTest::SetUp();
        // Port 0 lets the system pick a free port; tunnels() asks the server for the number it
        // got.
        ASSERT_TRUE(target.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&target, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = target.nextPendingConnection()) {
                // The accepted socket is the context of its own handlers, so they end with it, and
                // it is deleted once the peer disconnects.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    // This is the client's own view of the connection; the tests pair it with tunnels() to check
    // that bytes really flow.
    bool running() const { return container().read(providers::isStartProvider); }

    // Whether an HTTP CONNECT tunnel through 127.0.0.1:port reaches the loopback echo target and carries bytes both
    // ways.
    bool tunnels(int port)
    {
        QTcpSocket socket;
        // Connects directly, so that a proxy set for the application cannot stand between this
        // probe and the port under test.
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // Waits for the attempt to end either way: a closed port drops back to UnconnectedState
        // and gives false without using up the whole wait.
        if (!waitUntil(
                [&] {
                    return socket.state() != QAbstractSocket::ConnectingState
                           && socket.state() != QAbstractSocket::HostLookupState;
                },
                kWaitMs)
            || socket.state() != QAbstractSocket::ConnectedState) {
            return false;
        }
        const QByteArray target = QByteArray("127.0.0.1:") + QByteArray::number(this->target.serverPort());
        socket.write("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        QByteArray head;
        waitUntil(
            [&] {
                // The reply may arrive in pieces, so it is gathered until the blank line that ends
                // the headers, or until the connection drops.
                head += socket.readAll();
                return head.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        if (!head.startsWith("HTTP/1.1 200") && !head.startsWith("HTTP/1.0 200")) {
            return false;
        }
        // Keeps whatever followed the headers, 4 being the length of the blank-line marker: in
        // "HTTP/1.1 200 OK\r\n\r\n" the marker is at 15, so mid(19) leaves nothing.
        QByteArray echoed = head.mid(head.indexOf("\r\n\r\n") + 4);
        socket.write("through the tunnel");
        waitUntil(
            [&] {
                echoed += socket.readAll();
                // 18 is the length of "through the tunnel"; the exact comparison below then fails
                // on missing, altered or extra bytes.
                return echoed.size() >= 18 || socket.state() != QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        return echoed == "through the tunnel";
    }

    // Nothing listens on 127.0.0.1:port.
    static bool refused(int port)
    {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        waitUntil(
            [&] {
                return socket.state() == QAbstractSocket::UnconnectedState
                       || socket.state() == QAbstractSocket::ConnectedState;
            },
            kWaitMs);
        // Being unconnected is not enough, as other errors end there too; an attempt still pending
        // when the wait runs out also counts as not refused.
        return socket.state() == QAbstractSocket::UnconnectedState
               && socket.error() == QAbstractSocket::ConnectionRefusedError;
    }

    QTcpServer target;
};

TEST_F(CoreFlowsTest, AMixedPortTypedInThePortDialogCarriesTheTrafficAndTheOldPortCloses)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(waitUntil([&] { return running(); }, kWaitMs));
    const int before = mixedPort();
    // Shows the old port working first; otherwise its refusal later would prove nothing about the
    // move.
    ASSERT_TRUE(waitUntil([&] { return tunnels(before); }, kWaitMs));

    const int moved = freePort();
    ASSERT_NO_FATAL_FAILURE(setPortInDialog(moved));
    EXPECT_TRUE(waitUntil([&] { return systemProxyPort() == moved; }, kWaitMs));
    // Both must hold in the same pass, and the check is repeated because the changeover takes
    // time.
    EXPECT_TRUE(waitUntil([&] { return tunnels(moved) && refused(before); }, kWaitMs));

    // Connecting again applies the configuration anew (the core records each set-up): the core stays on the port
    // the client wrote.
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(waitUntil([&] { return !running(); }, kWaitMs));
    const QString record = standInCoreRecord(homePath());
    // Removed while stopped, so that the file's return below can only come from a new set-up.
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(waitUntil([&] { return running() && QFile::exists(record); }, kWaitMs));
    EXPECT_TRUE(tunnels(moved));
    EXPECT_TRUE(refused(before));
}

// A core that ended: the connect button rests until the core is back, the status pill names it "Disconnected" and
// restarts it on confirmation, and Connect then runs through the fresh core.
TEST_F(CoreFlowsTest, AKilledCoreIsRestartedFromTheStatusPillAndConnectThenRunsThroughIt)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(waitUntil([&] { return running(); }, kWaitMs));
    // Kept to tell the restarted core from the killed one.
    const std::optional<qint64> first = corePid();
    ASSERT_TRUE(first.has_value());

    // SIGKILL cannot be caught, so the core ends without any shutdown of its own.
    ASSERT_EQ(::kill(static_cast<pid_t>(*first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
        [&] { return container().read(providers::coreStatusProvider) == CoreStatus::disconnected && !running(); },
        kWaitMs));
    ASSERT_NO_FATAL_FAILURE(pressConnect());
    // running() is already false here, so waiting for that would pass at once; the pause gives a
    // wrongly accepted press time to show.
    settle(50);
    EXPECT_FALSE(running());

    dashboard::CoreStatusPill* pill = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* p : window()->findChildren<dashboard::CoreStatusPill*>()) {
                // Pills that are not on screen are passed over, since the click must land on one
                // the user can see.
                if (p->isVisible()) {
                    pill = p;
                }
            }
            return pill != nullptr;
        },
        kWaitMs));
    QTest::mouseClick(pill, Qt::LeftButton);
    QAbstractButton* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = visibleButton(window(), texts().confirm())) != nullptr; }, kWaitMs));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            // A connected status alone could not show a restart; a live process with a different
            // pid does.
            const std::optional<qint64> pid = corePid();
            return container().read(providers::coreStatusProvider) == CoreStatus::connected && pid && *pid != *first
                   && processAlive(*pid);
        },
        kWaitMs));

    ASSERT_NO_FATAL_FAILURE(pressConnect());
    ASSERT_TRUE(waitUntil([&] { return running(); }, kWaitMs));
    // The port is read afresh on each try, so the probe follows the one currently configured.
    EXPECT_TRUE(waitUntil([&] { return tunnels(mixedPort()); }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
