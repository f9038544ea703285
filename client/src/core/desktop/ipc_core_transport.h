#pragma once

// The client's end of the core's pipe for the whole life of one pipe server of the bridge: opens the server, turns
// its frames into transport events and data messages, writes messages one at a time in call order, and closes the
// server. A transport is used once; after it has failed or closed it is replaced, never reopened.

#include "async/clock.h"
#include "async/serial_queue.h"
#include "async/completion.h"
#include "core/desktop/desktop_transport_event.h"
#include "plugins/vyre_api/ipc_bridge.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <optional>

namespace korvel::core {

inline constexpr qint64 kIpcOpenTimeoutMs = 10'000;

class IPCCoreTransport : public QObject {
    Q_OBJECT
public:
    IPCCoreTransport(QString pipeName, plugins::IpcBridge& bridge, Clock& clock = Clock::system(),
                     QObject* parent = nullptr);
    ~IPCCoreTransport() override;

    const QString& pipeName() const { return _pipeName; }
    DesktopTransportState state() const { return _state; }

    // Starts the server and waits up to 10 s for it to listen. Completes at once when ready or connected; the
    // first call's outcome is shared by every later one.
    QCoro::Task<> open();
    // Writes one message (UTF-8 JSON) after every earlier one; a failed write does not hold up the next.
    QCoro::Task<> send(QByteArray message);
    // The current connection, or the next one within the limit; fails with the recorded failure, with
    // TimeoutError, or when the transport closes meanwhile.
    QCoro::Task<TransportConnected> waitUntilConnected(qint64 timeoutMs);
    // Stops the server; no Disconnected event follows. The first call's outcome is shared by every later one.
    QCoro::Task<> close();

signals:
    void transportEvent(const korvel::core::DesktopTransportEvent& event);
    void data(const QByteArray& message);
    // Both streams ended: the transport closed.
    void streamsClosed();

private:
    QCoro::Task<> runOpen();
    QCoro::Task<> runClose();
    void subscribe(plugins::IpcFrameStream* stream);
    void handleFrame(const QByteArray& frame);
    void handleStreamEnd();
    void dropConnection();
    void fail(std::exception_ptr error);

    const QString _pipeName;
    plugins::IpcBridge& _bridge;
    Clock& _clock;
    DesktopTransportState _state = DesktopTransportState::idle;
    ScopedConnections _frameSubscription;
    std::optional<Future<>> _open;
    std::optional<Future<>> _close;
    std::optional<TransportConnected> _connected;
    std::exception_ptr _failure;
    int _generation = 0;
    SerialAsyncQueue _writes;
};

} // namespace korvel::core
