/*
 * Runs one pipe server of the bridge and turns its frames into state changes, transport events and
 * data signals. open() restarts the server and subscribes to its frame stream; from then on
 * handleFrame drives the state, with the first byte of a frame choosing the case. open() and
 * waitUntilConnected() wait by listening to the object's own signals, so a state change must be
 * followed by its event. fail() records the first error and close() marks the transport closed
 * before it stops the server.
 */
#include "core/desktop/ipc_core_transport.h"

#include "base/errors.h"
#include "core/core_errors.h"
#include "util/common_print.h"

#include <QPointer>
#include <QtEndian>

namespace korvel::core {

using plugins::IpcFrameType;

namespace {

std::exception_ptr closedError() { return std::make_exception_ptr(StateError("IPC transport is closed")); }

// Empty payload: no process id; exactly 4 bytes: a non-zero id; anything else is invalid.
bool readConnectedPid(QByteArrayView payload, std::optional<quint32>& pid)
{
    if (payload.isEmpty()) {
        pid.reset();
        return true;
    }
    if (payload.size() != 4) {
        return false;
    }
    // The id is little-endian on the wire whatever the machine: the bytes 01 02 00 00 give 513.
    pid = qFromLittleEndian<quint32>(payload.data());
    return *pid != 0;
}

} // namespace

IPCCoreTransport::IPCCoreTransport(QString pipeName, plugins::IpcBridge& bridge, Clock& clock, QObject* parent)
    : QObject(parent), _pipeName(std::move(pipeName)), _bridge(bridge), _clock(clock)
{
}

IPCCoreTransport::~IPCCoreTransport() = default;

QCoro::Task<> IPCCoreTransport::open()
{
    if (_state == DesktopTransportState::ready || _state == DesktopTransportState::connected) {
        co_return;
    }
    if (_state == DesktopTransportState::closed) {
        std::rethrow_exception(closedError());
    }
    // The future is kept for good, so callers that arrive during the start wait for the same run
    // and the server is not restarted by a later call.
    if (!_open) {
        _open = startFuture(runOpen());
    }
    co_await *_open;
}

QCoro::Task<> IPCCoreTransport::runOpen()
{
    _state = DesktopTransportState::starting;
    // In place before the server starts, so that no Ready is missed.
    Completer<> started;
    ScopedConnections waiting;
    waiting.add(connect(this, &IPCCoreTransport::transportEvent, this, [started](const DesktopTransportEvent& e) {
        if (std::holds_alternative<TransportReady>(e)) {
            started.complete();
        } else if (const auto* failed = std::get_if<TransportFailed>(&e)) {
            started.completeError(failed->error);
        }
    }));
    waiting.add(
        connect(this, &IPCCoreTransport::streamsClosed, this, [started] { started.completeError(closedError()); }));
    std::exception_ptr failure;
    // Taken before the first suspension: the object can be destroyed while the coroutine waits,
    // and afterwards only this pointer can tell.
    const QPointer self(this);
    try {
        subscribe(_bridge.restartIpcServer(_pipeName));
        co_await within(_clock, kIpcOpenTimeoutMs, started.future(),
                        [] { return std::make_exception_ptr(TimeoutError("IPC server was not ready within 10 s")); });
    } catch (...) {
        // Only stored here, because the members may be touched only after the check of self below.
        failure = std::current_exception();
    }
    // The time limit can end the wait after the transport is gone.
    if (!self) {
        std::rethrow_exception(failure ? failure : closedError());
    }
    if (failure) {
        // An error that came in as TransportFailed has already passed through fail(). A timeout or
        // an exception from the bridge has not, and is recorded and announced here.
        if (_state != DesktopTransportState::failed && _state != DesktopTransportState::closed) {
            fail(failure);
        }
        // Stops listening to the abandoned server. handleFrame turns frames away only when closed,
        // so a Ready after the time limit would otherwise move the failed transport to ready.
        _frameSubscription.reset();
        std::rethrow_exception(failure);
    }
}

void IPCCoreTransport::subscribe(plugins::IpcFrameStream* stream)
{
    using plugins::IpcFrameStream;
    _frameSubscription.add(connect(stream, &IpcFrameStream::frame, this, &IPCCoreTransport::handleFrame));
    _frameSubscription.add(connect(stream, &IpcFrameStream::error, this,
                                   [this](const QString& message) { fail(std::make_exception_ptr(Error(message))); }));
    _frameSubscription.add(connect(stream, &IpcFrameStream::finished, this, &IPCCoreTransport::handleStreamEnd));
}

void IPCCoreTransport::handleFrame(const QByteArray& frame)
{
    // An empty frame has no type byte, and front() and sliced(1) below need at least one.
    if (_state == DesktopTransportState::closed || frame.isEmpty()) {
        return;
    }
    const auto type = static_cast<quint8>(frame.front());
    // A view into the frame without a copy, valid only during this call; the Data case makes its
    // own array from it.
    const QByteArrayView payload = QByteArrayView(frame).sliced(1);
    switch (type) {
    case quint8(IpcFrameType::Ready):
        CommonPrint::log(QStringLiteral("IPC Ready"));
        // The state is set before the event goes out, so that a listener asking for it sees the
        // new one.
        _state = DesktopTransportState::ready;
        emit transportEvent(TransportReady{});
        return;
    case quint8(IpcFrameType::Connected): {
        std::optional<quint32> pid;
        if (!readConnectedPid(payload, pid)) {
            fail(std::make_exception_ptr(StateError("Invalid IPC connected frame")));
            return;
        }
        if (pid) {
            CommonPrint::log(QStringLiteral("IPC Connected: %1").arg(*pid));
        } else {
            CommonPrint::log(QStringLiteral("IPC Connected"));
        }
        // Generations count the connections of this transport from 1. TransportDisconnected
        // carries the same number, which lets a listener tell the end of an old connection from
        // that of the current one.
        _connected = TransportConnected{pid, ++_generation};
        _state = DesktopTransportState::connected;
        emit transportEvent(*_connected);
        return;
    }
    case quint8(IpcFrameType::Disconnected):
        dropConnection();
        return;
    case quint8(IpcFrameType::Data):
        emit data(payload.toByteArray());
        return;
    case quint8(IpcFrameType::Error):
        fail(std::make_exception_ptr(StateError("IPC error: " + QString::fromUtf8(payload))));
        return;
    default:
        // An unknown type is logged and ignored, and the transport keeps its state.
        CommonPrint::log(QStringLiteral("IPC unknown frame type: %1").arg(type), LogLevel::warning);
    }
}

void IPCCoreTransport::handleStreamEnd()
{
    if (_state == DesktopTransportState::closed) {
        return;
    }
    // The lost connection is announced before the failure, so listeners get TransportDisconnected
    // first and TransportFailed second.
    dropConnection();
    fail(std::make_exception_ptr(StateError("IPC server stopped unexpectedly")));
}

void IPCCoreTransport::dropConnection()
{
    // Without a connection there is nothing to announce. A Disconnected frame followed by the end
    // of the stream therefore gives one event, not two.
    if (!_connected) {
        return;
    }
    CommonPrint::log(QStringLiteral("IPC Disconnected"));
    // Read before the reset, which empties the optional. The reset in turn comes before the event,
    // so a listener that calls waitUntilConnected() does not get the dead connection back.
    const int generation = _connected->generation;
    _connected.reset();
    // A failed transport stays failed, so that it is replaced rather than used again.
    if (_state == DesktopTransportState::connected) {
        _state = DesktopTransportState::ready;
    }
    emit transportEvent(TransportDisconnected{generation});
}

void IPCCoreTransport::fail(std::exception_ptr error)
{
    // The first failure wins: later ones neither replace _failure nor send a second event, and
    // after close() errors are not reported.
    if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed) {
        return;
    }
    CommonPrint::log("IPC error: " + errorText(error), LogLevel::debug);
    _state = DesktopTransportState::failed;
    _failure = error;
    emit transportEvent(TransportFailed{error});
}

QCoro::Task<> IPCCoreTransport::send(QByteArray message)
{
    if (_state == DesktopTransportState::closed) {
        std::rethrow_exception(closedError());
    }
    auto write = [self = QPointer(this), message = std::move(message)]() -> QCoro::Task<> {
        // Checked again because the message may have waited in the queue behind earlier writes
        // while the transport was closed or destroyed.
        if (!self || self->_state == DesktopTransportState::closed) {
            std::rethrow_exception(closedError());
        }
        co_await self->_bridge.sendIpcMessage(message);
    };
    co_await _writes.add(write);
}

QCoro::Task<TransportConnected> IPCCoreTransport::waitUntilConnected(qint64 timeoutMs)
{
    if (_connected) {
        co_return *_connected;
    }
    // Tested before the closed state, so a transport that failed and was then closed still reports
    // the original error.
    if (_failure) {
        std::rethrow_exception(_failure);
    }
    if (_state == DesktopTransportState::closed) {
        std::rethrow_exception(closedError());
    }
    Completer<TransportConnected> connected;
    ScopedConnections waiting;
    // Only a connection or a failure ends the wait; Ready and Disconnected events pass by.
    waiting.add(connect(this, &IPCCoreTransport::transportEvent, this, [connected](const DesktopTransportEvent& e) {
        if (const auto* c = std::get_if<TransportConnected>(&e)) {
            connected.complete(*c);
        } else if (const auto* failed = std::get_if<TransportFailed>(&e)) {
            connected.completeError(failed->error);
        }
    }));
    waiting.add(
        connect(this, &IPCCoreTransport::streamsClosed, this, [connected] { connected.completeError(closedError()); }));
    // Running out of time here fails just this call. Unlike in runOpen(), the transport's state is
    // left alone and a later call can wait again.
    co_return co_await within(_clock, timeoutMs, connected.future(),
                              [] { return std::make_exception_ptr(TimeoutError("IPC connection timed out")); });
}

QCoro::Task<> IPCCoreTransport::close()
{
    // The same pattern as in open(): the server is stopped once and each caller gets that outcome.
    if (!_close) {
        _close = startFuture(runClose());
    }
    co_await *_close;
}

QCoro::Task<> IPCCoreTransport::runClose()
{
    if (_state == DesktopTransportState::closed) {
        co_return;
    }
    // Set before the server is stopped, so that handleFrame, handleStreamEnd and fail ignore
    // whatever arrives during the stop. Otherwise the expected end of the stream would be reported
    // as a failure.
    _state = DesktopTransportState::closed;
    _connected.reset();
    std::exception_ptr stopError;
    try {
        co_await _bridge.stopIpcServer();
    } catch (...) {
        // Held back so that a failed stop still ends the subscription and emits streamsClosed,
        // which releases callers waiting in open() or waitUntilConnected().
        stopError = std::current_exception();
    }
    _frameSubscription.reset();
    emit streamsClosed();
    if (stopError) {
        std::rethrow_exception(stopError);
    }
}

} // namespace korvel::core
