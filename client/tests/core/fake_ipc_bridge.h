#pragma once

// An in-memory pipe server for transport tests: the test plays the bridge's frames and the core's side, and can
// make the n-th bridge operation (restart, send, stop, counted together) fail.

#include "base/json.h"
#include "async/clock.h"
#include "async/completion.h"
#include "plugins/vyre_api/ipc_bridge.h"

#include <QList>

#include <functional>
#include <optional>

namespace korvel::core::testing {

using plugins::IpcFrameType;

class FakeIpcBridge : public QObject, public plugins::IpcBridge {
public:
    explicit FakeIpcBridge(Clock& clock) : _clock(clock) {}

    plugins::IpcFrameStream* restartIpcServer(const QString& pipeName) override;
    QCoro::Task<> sendIpcMessage(QByteArray message) override;
    QCoro::Task<> stopIpcServer() override;

    // The bridge's side.
    void frame(IpcFrameType type, QByteArrayView payload = {});
    void rawFrame(const QByteArray& bytes);
    void ready() { frame(IpcFrameType::Ready); }
    void connectCore(std::optional<quint32> pid = 42);
    void disconnectCore() { frame(IpcFrameType::Disconnected); }
    void endStream();
    void streamError(const QString& message);
    // The core's side: a message as the core sends it.
    void deliver(const Json& message) { frame(IpcFrameType::Data, dumpJsonBytes(message)); }
    void reply(const QString& id, const Json& result) { deliver({{"id", id.toStdString()}, {"result", result}}); }

    // Written messages, parsed.
    QList<Json> written;
    QList<QString> pipeNames;
    int stops = 0;
    // Counts restart, send and stop calls; the call whose number equals failAt fails.
    int operations = 0;
    int failAt = 0;
    // Ready is reported on the next turn of the clock (advance(0)) after a restart.
    bool autoReady = true;
    // While set, each write waits until releaseWrites().
    bool holdWrites = false;
    void releaseWrites();
    // Called for every written request, e.g. to answer it.
    std::function<void(const Json& request)> onRequest;

private:
    bool nextOperationFails() { return ++operations == failAt; }

    Clock& _clock;
    plugins::IpcFrameStream* _stream = nullptr;
    std::unique_ptr<TimerHandle> _readyTimer;
    QList<Completer<>> _heldWrites;
};

} // namespace korvel::core::testing
