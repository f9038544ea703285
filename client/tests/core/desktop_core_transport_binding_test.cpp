/*
 * Checks that a binding keeps its listeners attached while the transport beneath it is exchanged.
 * The fixture turns each event, message and stream end into one line of text, so a test compares a
 * single ordered list. Two in-memory bridges stand behind the old and the new transport, which
 * shows whose traffic gets through. A replaced transport has to be opened again before it reports
 * anything.
 */
#include "core/desktop/desktop_core_transport_binding.h"

#include "core/core_errors.h"
#include "fake_ipc_bridge.h"

#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using plugins::IpcFrameType;
using testing::FakeIpcBridge;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

class BindingTest : public ::testing::Test {
protected:
    BindingTest()
    {
        QObject::connect(&binding, &DesktopCoreTransportBinding::transportEvent,
                         [this](const DesktopTransportEvent& e) {
                             // The last branch stands for the one kind of event not tested for by
                             // type.
                             if (const auto* failed = std::get_if<TransportFailed>(&e)) {
                                 seen << "failed: " + errorText(failed->error);
                             } else if (std::holds_alternative<TransportReady>(e)) {
                                 seen << "ready";
                             } else if (std::holds_alternative<TransportConnected>(e)) {
                                 seen << "connected";
                             } else {
                                 seen << "disconnected";
                             }
                         });
        QObject::connect(&binding, &DesktopCoreTransportBinding::data,
                         [this](const QByteArray& m) { seen << "data " + QString::fromUtf8(m); });
        QObject::connect(&binding, &DesktopCoreTransportBinding::streamsClosed, [this] { seen << "closed"; });
    }

    // Also called while binding is being initialised, so the clock has to be declared before
    // binding.
    std::unique_ptr<IPCCoreTransport> transport(FakeIpcBridge& b)
    {
        return std::make_unique<IPCCoreTransport>(kPipe, b, clock);
    }

    void openAndConnect()
    {
        startFuture(binding.open());
        clock.advance(0);
        // Connecting comes after the clock step, which lets the bridge report Ready first; the
        // tests expect "ready" before "connected".
        bridge.connectCore();
    }

    ManualClock clock;
    FakeIpcBridge bridge{clock};
    FakeIpcBridge nextBridge{clock};
    DesktopCoreTransportBinding binding{transport(bridge)};
    QStringList seen;
};

TEST_F(BindingTest, ForwardsTheCurrentTransportOnly)
{
    openAndConnect();
    bridge.deliver({{"a", 1}});
    // Kept only to compare addresses; it is not dereferenced after the replacement.
    IPCCoreTransport* old = &binding.transport();
    auto replaced = startFuture(binding.replace(transport(nextBridge)));
    ASSERT_TRUE(replaced.isReady());
    EXPECT_NE(&binding.transport(), old);
    EXPECT_EQ(bridge.stops, 1);
    startFuture(binding.open());
    clock.advance(0);
    nextBridge.deliver({{"b", 2}});
    // The binding reports the loss of a connected transport as a failure of its own wording, so
    // listeners learn that their connection is gone.
    EXPECT_EQ(seen, (QStringList{"ready", "connected", R"(data {"a":1})",
                                 "failed: Connected IPC transport was replaced", "ready", R"(data {"b":2})"}));
}

TEST_F(BindingTest, ReplacingATransportThatIsNotConnectedIsQuiet)
{
    startFuture(binding.open());
    clock.advance(0);
    startFuture(binding.replace(transport(nextBridge)));
    // No core was connected, so no connection is lost and no failure is reported.
    EXPECT_EQ(seen, QStringList{"ready"});
}

TEST_F(BindingTest, CloseErrorOfTheOldTransportComesAfterTheNewOneIsBound)
{
    openAndConnect();
    // Makes the very next bridge operation fail: with 3 done so far, the 4th one throws. Here that
    // is the stop of the old transport.
    bridge.failAt = bridge.operations + 1;
    auto replaced = startFuture(binding.replace(transport(nextBridge)));
    ASSERT_TRUE(replaced.isReady());
    EXPECT_THROW(replaced.result(), StateError);
    // The error reaches the caller, but the new transport is already in place and unopened, so
    // open() works below.
    EXPECT_EQ(binding.transport().state(), DesktopTransportState::idle);
    startFuture(binding.open());
    clock.advance(0);
    EXPECT_EQ(seen.last(), "ready");
}

TEST_F(BindingTest, ClosedBindingEndsItsStreamsAndRefusesReplacement)
{
    openAndConnect();
    bridge.failAt = bridge.operations + 1;
    auto closed = startFuture(binding.close());
    ASSERT_TRUE(closed.isReady());
    EXPECT_THROW(closed.result(), StateError); // stop failed, the streams close all the same
    EXPECT_EQ(seen.last(), "closed");
    EXPECT_EQ(binding.state(), DesktopTransportState::closed);
    auto replaced = startFuture(binding.replace(transport(nextBridge)));
    try {
        replaced.result();
        // Reached only if the replacement was accepted, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "IPC transport binding is closed");
    }
}

} // namespace
} // namespace korvel::core
