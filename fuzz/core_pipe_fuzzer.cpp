// What the core writes on its pipe, through the client's whole reading path: the bytes cut into messages by the
// bridge's reader (arriving in chunks of the sizes the input names), each message a data frame of the pipe
// transport, read by the call protocol while calls of every result kind wait for their replies. With bit 0 of
// byte 0 set, the messages are the bridge's frames themselves (ready, connected with a process id, data,
// disconnected, error) in the order the input gives them.

#include "fuzz_support.h"

#include "async/clock.h"
#include "async/completion.h"
#include "core/core_rpc_client.h"
#include "core/desktop/desktop_core_transport_binding.h"
#include "core/desktop/ipc_core_transport.h"
#include "plugins/vyre_api/ipc_bridge.h"
#include "plugins/vyre_api/pipe_wire.h"

#include <array>
#include <memory>

namespace korvel {
namespace {

using plugins::IpcFrameType;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// The bridge's side in memory: the server listens at once and every write succeeds.
class MemoryBridge : public plugins::IpcBridge {
public:
    plugins::IpcFrameStream* restartIpcServer(const QString&) override
    {
        if (_stream) {
            _stream->finish();
        }
        _stream = std::make_unique<plugins::IpcFrameStream>();
        return _stream.get();
    }
    QCoro::Task<> sendIpcMessage(QByteArray) override { co_return; }
    QCoro::Task<> stopIpcServer() override
    {
        if (_stream) {
            _stream->finish();
        }
        co_return;
    }
    void push(const QByteArray& frame)
    {
        if (_stream) {
            _stream->pushFrame(frame);
        }
    }

private:
    // Streams are kept until the bridge goes, as the real bridge keeps its server's.
    std::unique_ptr<plugins::IpcFrameStream> _stream;
};

using core::CoreMethod;
using core::CoreResultKind;

constexpr std::array kExpected = {CoreResultKind::any, CoreResultKind::text, CoreResultKind::boolean,
                                  CoreResultKind::object, CoreResultKind::list};

void run(const std::uint8_t* data, std::size_t size)
{
    const bool rawFrames = data[0] & 1;
    const std::size_t chunk = 1 + (data[0] >> 1); // 1 to 128 bytes a read
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    ManualClock clock;
    MemoryBridge bridge;
    auto binding = std::make_unique<core::DesktopCoreTransportBinding>(
        std::make_unique<core::IPCCoreTransport>(kPipe, bridge, clock));
    QList<CoreEvent> events;
    auto rpc = std::make_unique<core::CoreRpcClient>(
        *binding, [&events](const CoreEvent& event) { events.append(event); }, clock);

    const Future<> opened = startFuture(binding->open());
    bridge.push(plugins::makeIpcFrame(IpcFrameType::Ready));
    QList<Future<Json>> calls;
    if (!rawFrames) {
        bridge.push(plugins::makeIpcFrame(IpcFrameType::Connected, QByteArray("\x2a\0\0\0", 4)));
    }
    // Replies may name ids "1" to "5".
    for (const CoreResultKind expected : kExpected) {
        calls.append(startFuture(rpc->invoke(CoreMethod::getIsInit, nullptr, std::nullopt, expected)));
    }

    plugins::PipeMessageReader reader;
    for (std::size_t offset = 0; offset < length; offset += chunk) {
        reader.append(stream + offset, std::min(chunk, length - offset));
        while (const auto message = reader.next()) {
            const QByteArray bytes(message->data(), static_cast<qsizetype>(message->size()));
            bridge.push(rawFrames ? bytes : plugins::makeIpcFrame(IpcFrameType::Data, bytes));
        }
        if (reader.oversized()) {
            bridge.push(plugins::makeIpcFrame(IpcFrameType::Error, QByteArray("IPC message too large")));
            break;
        }
    }
    // Calls still waiting end with the client.
    clock.advance(core::kDefaultCallTimeoutMs + core::kHardLimitExtraMs);
    rpc->close();
    const Future<> closed = startFuture(binding->close());
    rpc.reset();
    binding.reset();
}

} // namespace
} // namespace korvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    korvel::run(data, size);
    return 0;
}
