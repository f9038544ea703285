/*
 * Keeps one pipe transport at a time wired to the binding's own signals, and swaps or closes it.
 * replace() cuts the wiring, closes the old transport and wires its successor; close() ends the
 * streams for good. Both hold back an error from the transport's close until their own work is
 * done.
 */
#include "core/desktop/desktop_core_transport_binding.h"

#include "base/errors.h"

namespace korvel::core {

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::unique_ptr<IPCCoreTransport> first, QObject* parent)
    : QObject(parent), _transport(std::move(first))
{
    bind();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() = default;

void DesktopCoreTransportBinding::bind()
{
    _forwarding.add(connect(_transport.get(), &IPCCoreTransport::transportEvent, this,
                            &DesktopCoreTransportBinding::transportEvent));
    _forwarding.add(connect(_transport.get(), &IPCCoreTransport::data, this, &DesktopCoreTransportBinding::data));
}

QCoro::Task<> DesktopCoreTransportBinding::replace(std::unique_ptr<IPCCoreTransport> next)
{
    if (_close) {
        throw StateError("IPC transport binding is closed");
    }
    if (_transport->state() == DesktopTransportState::connected && _streamsOpen) {
        emit transportEvent(
            TransportFailed{std::make_exception_ptr(StateError("Connected IPC transport was replaced"))});
    }
    // Cut before the close, so that whatever the old transport emits while closing does not reach
    // the subscribers.
    _forwarding.reset();
    std::exception_ptr closeError;
    try {
        co_await _transport->close();
    } catch (...) {
        closeError = std::current_exception();
    }
    // The old transport may still be on the stack of one of its own signals.
    std::exchange(_transport, std::move(next)).release()->deleteLater();
    bind();
    if (closeError) {
        std::rethrow_exception(closeError);
    }
}

QCoro::Task<> DesktopCoreTransportBinding::close()
{
    if (!_close) {
        // Once this is set, a later replace() throws.
        _close = startFuture(runClose());
    }
    co_await *_close;
}

QCoro::Task<> DesktopCoreTransportBinding::runClose()
{
    _forwarding.reset();
    std::exception_ptr closeError;
    try {
        co_await _transport->close();
    } catch (...) {
        closeError = std::current_exception();
    }
    _streamsOpen = false;
    // Emitted before the rethrow, so subscribers learn of the end even when closing the transport
    // failed.
    emit streamsClosed();
    if (closeError) {
        std::rethrow_exception(closeError);
    }
}

} // namespace korvel::core
