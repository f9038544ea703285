#pragma once

// Owns the core's lifecycle and the call client on its binding, and turns an unexpected end of the running
// core into a crash event on the event hub.

#include "core/core_event_manager.h"
#include "core/core_rpc_client.h"
#include "core/desktop/desktop_core_lifecycle.h"

#include <QObject>
#include <memory>
#include <optional>

namespace korvel::core {

class CoreService : public QObject {
    Q_OBJECT
public:
    // Creating it opens nothing: the first start() opens the pipe server (DesktopCore assembles the real one).
    CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, CoreEventManager& events,
                Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~CoreService() override;

    Future<> start() { return _lifecycle->start(); }
    Future<> stop() { return _lifecycle->stop(); }
    Future<> restart() { return _lifecycle->restart(); }
    bool isConnected() const { return _lifecycle->state().isRunning(); }
    // Closes the lifecycle, then the call client; the first call's outcome is shared by every later one.
    Future<> close();

    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments, std::optional<qint64> timeoutMs,
                                   CoreResultKind expected);

    DesktopCoreLifecycle& lifecycle() const { return *_lifecycle; }

private:
    QCoro::Task<> runClose();

    std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
    CoreEventManager& _events;
    CoreRpcClient _rpc;
    ScopedConnections _failures;
    std::optional<Future<>> _close;
};

} // namespace korvel::core
