/*
 * Drives the desktop pipe transport against the in-memory bridge and a manual clock, so that
 * timeouts and replies happen exactly when a test asks for them. The fixture records emitted
 * events and messages, and describe and failureOf turn events and errors into text to compare.
 * Most tests first bring the transport to ready, then push frames or calls and check the state,
 * the event order and the outcome of the futures. Table tests build their own clock, bridge and
 * transport for each case.
 */
#include "core/desktop/ipc_core_transport.h"

#include "base/errors.h"
#include "core/core_errors.h"
#include "fake_ipc_bridge.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using plugins::IpcFrameType;
using testing::FakeIpcBridge;
using testing::LogCapture;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// The error text of a settled future, "" when it succeeded.
template <class T>
QString failureOf(const Future<T>& f)
{
    try {
        f.result();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Readable names of the events a transport emitted.
QStringList describe(const QList<DesktopTransportEvent>& events)
{
    QStringList out;
    for (const auto& e : events) {
        if (std::holds_alternative<TransportReady>(e)) {
            out << "ready";
        } else if (const auto* c = std::get_if<TransportConnected>(&e)) {
            // A connection with pid 42 in generation 1 reads "connected 42 #1"; without a pid it
            // reads "connected - #1".
            out << QStringLiteral("connected %1 #%2").arg(c->pid ? QString::number(*c->pid) : "-").arg(c->generation);
        } else if (const auto* d = std::get_if<TransportDisconnected>(&e)) {
            out << QStringLiteral("disconnected #%1").arg(d->generation);
        } else {
            // Reached when the three checks above fail, so the event must hold TransportFailed;
            // std::get throws if it holds something else.
            out << "failed: " + errorText(std::get<TransportFailed>(e).error);
        }
    }
    return out;
}

class TransportTest : public ::testing::Test {
protected:
    TransportTest()
    {
        // Connected without a context object, so the lambdas run inside the emit and a test can
        // check the lists right after pushing a frame.
        QObject::connect(&transport, &IPCCoreTransport::transportEvent,
                         [this](const DesktopTransportEvent& e) { events << e; });
        QObject::connect(&transport, &IPCCoreTransport::data, [this](const QByteArray& m) { messages << m; });
    }

    // Opens the transport and brings it to ready.
    void openReady()
    {
        auto opened = startFuture(transport.open());
        // The restart scheduled Ready with a delay of zero; advancing by nothing fires it, and
        // open can complete.
        clock.advance(0);
        ASSERT_TRUE(opened.isReady());
        ASSERT_EQ(failureOf(opened), "");
        // Drops the ready event, so tests compare just what happens after opening.
        events.clear();
    }

    // The order matters: the bridge keeps a reference to the clock and the transport is built on
    // both, so the transport must be destroyed before them.
    ManualClock clock;
    FakeIpcBridge bridge{clock};
    IPCCoreTransport transport{kPipe, bridge, clock};
    QList<DesktopTransportEvent> events;
    QList<QByteArray> messages;
};

TEST_F(TransportTest, OpenStartsTheServerOnThePipeNameAndCompletesOnReady)
{
    LogCapture log;
    auto opened = startFuture(transport.open());
    EXPECT_EQ(transport.state(), DesktopTransportState::starting);
    // The pipe name is recorded before the clock moves, which shows that open starts the server at
    // once and waits for nothing but Ready.
    EXPECT_EQ(bridge.pipeNames, QList<QString>{transport.pipeName()});
    EXPECT_FALSE(opened.isReady());
    clock.advance(0);
    ASSERT_TRUE(opened.isReady());
    EXPECT_EQ(failureOf(opened), "");
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
    EXPECT_EQ(describe(events), QStringList{"ready"});
    EXPECT_TRUE(log.texts(LogLevel::info).contains("IPC Ready"));
    // Ready or connected: open completes at once without another start.
    auto again = startFuture(transport.open());
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(bridge.pipeNames.size(), 1);
}

TEST_F(TransportTest, OpenThatTimesOutFailsTheTransportAndFailsAgainAtOnce)
{
    // Without the automatic Ready frame, the time limit is what ends the open.
    bridge.autoReady = false;
    auto opened = startFuture(transport.open());
    // One millisecond short of the limit the open still waits; the next one ends it, which pins
    // the limit exactly.
    clock.advance(kIpcOpenTimeoutMs - 1);
    EXPECT_FALSE(opened.isReady());
    clock.advance(1);
    ASSERT_TRUE(opened.isReady());
    EXPECT_EQ(failureOf(opened), "IPC server was not ready within 10 s");
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
    EXPECT_EQ(describe(events), QStringList{"failed: IPC server was not ready within 10 s"});

    auto again = startFuture(transport.open());
    ASSERT_TRUE(again.isReady());
    EXPECT_EQ(failureOf(again), "IPC server was not ready within 10 s");
    // Still one pipe name: the second open repeats the recorded error and does not restart the
    // server.
    EXPECT_EQ(bridge.pipeNames.size(), 1);
    // The frame subscription was cancelled with the failed open.
    bridge.ready();
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

// The time limit ends the wait of a transport destroyed meanwhile: the open fails and the transport is not touched.
TEST_F(TransportTest, OpenOutlivedByItsTransportFailsWithoutTouchingIt)
{
    bridge.autoReady = false;
    auto doomed = std::make_unique<IPCCoreTransport>(kPipe, bridge, clock);
    auto opened = startFuture(doomed->open());
    // The transport goes away while its open is still suspended; the clock and the bridge live on,
    // so the timer can still fire.
    doomed.reset();
    clock.advance(kIpcOpenTimeoutMs);
    ASSERT_TRUE(opened.isReady());
    EXPECT_EQ(failureOf(opened), "IPC server was not ready within 10 s");
}

TEST_F(TransportTest, OpenFailsWithTheServersOwnError)
{
    struct Case {
        const char* name;
        std::function<void(FakeIpcBridge&)> beforeOpen;
        std::function<void(FakeIpcBridge&)> afterOpen;
        QString error;
    };
    const auto noReady = [](FakeIpcBridge& b) { b.autoReady = false; };
    // The first case fails at operation 1, which is the restart itself. The other two switch Ready
    // off and fail the open after it has begun to wait.
    const QList<Case> cases = {
        {"bridge throws", [](FakeIpcBridge& b) { b.failAt = 1; }, [](FakeIpcBridge&) {}, "restart failed"},
        {"stream error", noReady, [](FakeIpcBridge& b) { b.streamError("listen failed"); }, "listen failed"},
        {"error frame", noReady, [](FakeIpcBridge& b) { b.frame(IpcFrameType::Error, "boom"); }, "IPC error: boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bridge counts its operations from zero, so failAt = 1 means the restart in its own
        // case and does not leak into the next.
        ManualClock localClock;
        FakeIpcBridge localBridge(localClock);
        c.beforeOpen(localBridge);
        IPCCoreTransport t(kPipe, localBridge, localClock);
        auto opened = startFuture(t.open());
        c.afterOpen(localBridge);
        // The clock was never advanced, so the error itself must have ended the open, not the time
        // limit.
        ASSERT_TRUE(opened.isReady());
        EXPECT_EQ(failureOf(opened), c.error);
        EXPECT_EQ(t.state(), DesktopTransportState::failed);
    }
}

TEST_F(TransportTest, ConnectedPayloadGivesTheProcessIdOrFailsTheTransport)
{
    struct Case {
        QByteArray payload;
        QString outcome;
    };
    // The payload is either empty, meaning no pid, or exactly four bytes holding a little-endian
    // pid other than zero: 2a000000 is 42. A zero pid and lengths of three or five bytes fail the
    // transport.
    const QList<Case> cases = {
        {"", "connected - #1"},
        {QByteArray::fromHex("2a000000"), "connected 42 #1"},
        {QByteArray::fromHex("00000000"), "failed: Invalid IPC connected frame"},
        {QByteArray::fromHex("2a0000"), "failed: Invalid IPC connected frame"},
        {QByteArray::fromHex("2a00000000"), "failed: Invalid IPC connected frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.toHex().toStdString());
        ManualClock localClock;
        FakeIpcBridge localBridge(localClock);
        IPCCoreTransport t(kPipe, localBridge, localClock);
        QList<DesktopTransportEvent> seen;
        QObject::connect(&t, &IPCCoreTransport::transportEvent, [&](const DesktopTransportEvent& e) { seen << e; });
        auto opened = startFuture(t.open());
        localClock.advance(0);
        // Forgets the ready event, leaving the outcome of the Connected frame alone in the list.
        seen.clear();
        localBridge.frame(IpcFrameType::Connected, c.payload);
        EXPECT_EQ(describe(seen), QStringList{c.outcome});
    }
}

TEST_F(TransportTest, GenerationsCountConnectionsAndDisconnectReportsTheEndedOne)
{
    LogCapture log;
    openReady();
    bridge.connectCore(7);
    // A second Connected frame without a Disconnected between them still opens generation 2, and
    // the later disconnect reports #2 with nothing said about #1.
    bridge.connectCore(8);
    bridge.disconnectCore();
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
    bridge.disconnectCore(); // not connected: nothing
    EXPECT_EQ(describe(events), (QStringList{"connected 7 #1", "connected 8 #2", "disconnected #2"}));
    EXPECT_TRUE(log.texts(LogLevel::info).contains("IPC Connected: 7"));
    EXPECT_TRUE(log.texts(LogLevel::info).contains("IPC Disconnected"));
}

TEST_F(TransportTest, FramesThatCarryNothingOrAreUnknownChangeNothing)
{
    LogCapture log;
    openReady();
    // An empty frame has not even a type byte; it is dropped without the warning that type 9 gets
    // below.
    bridge.rawFrame(QByteArray());
    bridge.frame(static_cast<IpcFrameType>(9), "x");
    bridge.frame(IpcFrameType::Data);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
    // A Data frame without payload is still delivered, as one empty message.
    EXPECT_EQ(messages, QList<QByteArray>{QByteArray()});
    EXPECT_EQ(log.texts(LogLevel::warning), QStringList{"IPC unknown frame type: 9"});
}

TEST_F(TransportTest, FailureIsReportedOnceAndAReadyFrameStillSetsReady)
{
    openReady();
    bridge.frame(IpcFrameType::Error, "boom");
    // The transport has already failed, so the second error adds no event and the first one
    // stands.
    bridge.frame(IpcFrameType::Error, "again");
    EXPECT_EQ(describe(events), QStringList{"failed: IPC error: boom"});
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
    bridge.ready();
    EXPECT_EQ(transport.state(), DesktopTransportState::ready);
}

TEST_F(TransportTest, DisconnectAfterAFailureLeavesTheTransportFailed)
{
    openReady();
    bridge.connectCore();
    bridge.frame(IpcFrameType::Error, "boom");
    bridge.disconnectCore();
    // The disconnect is still reported after the failure, but it does not move the state back to
    // ready as it does on a healthy transport.
    EXPECT_EQ(describe(events), (QStringList{"connected 42 #1", "failed: IPC error: boom", "disconnected #1"}));
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

TEST_F(TransportTest, EndOfTheFrameStreamDisconnectsThenFails)
{
    openReady();
    bridge.connectCore();
    bridge.endStream();
    // The ended connection is reported before the failure, so a listener sees generation 1 close
    // first.
    EXPECT_EQ(describe(events),
              (QStringList{"connected 42 #1", "disconnected #1", "failed: IPC server stopped unexpectedly"}));
    EXPECT_EQ(transport.state(), DesktopTransportState::failed);
}

TEST_F(TransportTest, ClosedTransportIgnoresFramesAndRefusesWork)
{
    openReady();
    bridge.connectCore();
    events.clear();
    bool streamsClosed = false;
    QObject::connect(&transport, &IPCCoreTransport::streamsClosed, [&] { streamsClosed = true; });
    auto closed = startFuture(transport.close());
    // The bridge's stop does not wait for anything, so close settles within the call.
    ASSERT_TRUE(closed.isReady());
    EXPECT_EQ(failureOf(closed), "");
    EXPECT_TRUE(streamsClosed);
    EXPECT_EQ(bridge.stops, 1);
    bridge.connectCore();
    bridge.deliver({{"id", "1"}});
    EXPECT_TRUE(events.isEmpty()); // no Disconnected on close either
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(transport.state(), DesktopTransportState::closed);
    EXPECT_EQ(failureOf(startFuture(transport.send("{}"))), "IPC transport is closed");
    EXPECT_EQ(failureOf(startFuture(transport.open())), "IPC transport is closed");
    EXPECT_EQ(failureOf(startFuture(transport.waitUntilConnected(1000))), "IPC transport is closed");
    startFuture(transport.close());
    // The count stays at one: a second close does not stop the server again.
    EXPECT_EQ(bridge.stops, 1);
}

TEST_F(TransportTest, CloseStillEndsTheStreamsWhenStoppingTheServerFails)
{
    openReady();
    // Picks the next bridge call, whatever came before: the restart was operation 1, so failAt
    // becomes 2 and hits the stop.
    bridge.failAt = bridge.operations + 1;
    bool streamsClosed = false;
    QObject::connect(&transport, &IPCCoreTransport::streamsClosed, [&] { streamsClosed = true; });
    auto closed = startFuture(transport.close());
    EXPECT_EQ(failureOf(closed), "stop failed");
    EXPECT_TRUE(streamsClosed);
    // The same error comes from the first close being remembered. A new stop would be operation 3,
    // which no longer matches failAt, and would succeed.
    EXPECT_EQ(failureOf(startFuture(transport.close())), "stop failed");
}

TEST_F(TransportTest, WritesGoOutOneAtATimeInCallOrderEvenAfterAFailedOne)
{
    openReady();
    bridge.connectCore();
    const int before = bridge.operations;
    // With the restart as operation 1, before is 1 and failAt is 2, the first write. Connecting
    // the core is not counted.
    bridge.failAt = before + 1;
    bridge.holdWrites = true;
    auto first = startFuture(transport.send(R"({"n":1})"));
    auto second = startFuture(transport.send(R"({"n":2})"));
    auto third = startFuture(transport.send(R"({"n":3})"));
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(failureOf(first), "write failed");
    // The second write is under way; the third waits behind it.
    EXPECT_EQ(bridge.operations, before + 2);
    // Also switches holding off, so the third write goes through as soon as the second has
    // finished.
    bridge.releaseWrites();
    ASSERT_TRUE(second.isReady() && third.isReady());
    EXPECT_EQ(failureOf(second), "");
    EXPECT_EQ(failureOf(third), "");
    // The failed write is absent because the bridge throws before recording it.
    EXPECT_EQ(bridge.written, (QList<Json>{Json{{"n", 2}}, Json{{"n", 3}}}));
}

TEST_F(TransportTest, WaitUntilConnected)
{
    openReady();
    auto timedOut = startFuture(transport.waitUntilConnected(500));
    clock.advance(500);
    // Running out of time ends this wait but does not fail the transport, as the next wait still
    // succeeds.
    EXPECT_EQ(failureOf(timedOut), "IPC connection timed out");

    auto connected = startFuture(transport.waitUntilConnected(500));
    bridge.connectCore(5);
    ASSERT_TRUE(connected.isReady());
    EXPECT_EQ(connected.result(), (TransportConnected{5, 1}));
    // While connected, even a limit of zero completes at once.
    EXPECT_TRUE(startFuture(transport.waitUntilConnected(0)).isReady());

    bridge.disconnectCore();
    // After the disconnect the earlier connection no longer counts, so this wait stays open until
    // the Error frame ends it.
    auto failing = startFuture(transport.waitUntilConnected(500));
    bridge.frame(IpcFrameType::Error, "gone");
    EXPECT_EQ(failureOf(failing), "IPC error: gone");
    // A recorded failure fails the wait at once.
    EXPECT_EQ(failureOf(startFuture(transport.waitUntilConnected(500))), "IPC error: gone");
}

TEST_F(TransportTest, WaitUntilConnectedEndsWhenTheTransportCloses)
{
    openReady();
    auto waiting = startFuture(transport.waitUntilConnected(5000));
    startFuture(transport.close());
    // The clock has not moved, so it is the close that ends the wait, long before its 5000 ms are
    // up.
    ASSERT_TRUE(waiting.isReady());
    EXPECT_EQ(failureOf(waiting), "IPC transport is closed");
}

} // namespace
} // namespace korvel::core
