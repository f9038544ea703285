#pragma once

// Holds the current pipe transport and forwards its events and data on streams of its own, so that the call
// protocol and the lifecycle subscribe once and keep their subscriptions when the transport is replaced.

#include "core/desktop/ipc_core_transport.h"

#include <memory>

namespace korvel::core {

class DesktopCoreTransportBinding : public QObject {
    Q_OBJECT
public:
    explicit DesktopCoreTransportBinding(std::unique_ptr<IPCCoreTransport> first, QObject* parent = nullptr);
    ~DesktopCoreTransportBinding() override;

    IPCCoreTransport& transport() const { return *_transport; }
    DesktopTransportState state() const { return _transport->state(); }

    QCoro::Task<> open() { return _transport->open(); }
    QCoro::Task<> send(QByteArray message) { return _transport->send(std::move(message)); }
    QCoro::Task<TransportConnected> waitUntilConnected(qint64 timeoutMs)
    {
        return _transport->waitUntilConnected(timeoutMs);
    }

    // Closes the current transport and binds the new one. Subscribers of a connected transport first see a
    // TransportFailed "Connected IPC transport was replaced". A failure to close the old one is raised after the
    // new one is bound.
    QCoro::Task<> replace(std::unique_ptr<IPCCoreTransport> next);
    // Closes the current transport, then the binding's streams; the first call's outcome is shared.
    QCoro::Task<> close();

signals:
    void transportEvent(const korvel::core::DesktopTransportEvent& event);
    void data(const QByteArray& message);
    void streamsClosed();

private:
    void bind();
    QCoro::Task<> runClose();

    std::unique_ptr<IPCCoreTransport> _transport;
    ScopedConnections _forwarding;
    std::optional<Future<>> _close;
    bool _streamsOpen = true;
};

} // namespace korvel::core
