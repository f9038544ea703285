#pragma once

// Keeps the system proxy in step with the proxy state: every set, clear and guard refresh runs on one serial
// chain, so they never overlap and take effect in the order the changes were seen; while the guard applies, the
// proxy is set again every interval so that another program cannot keep it.
//
// The shell's proxy manager owns one for the screen tree's life and feeds it the derived values:
//   ProxyManagerState state(networkCleanup, clock);
//   proxyStateProvider, immediate first delivery    -> state.proxyStateChanged(value)
//   proxyGuardParamsProvider, immediate delivery    -> state.guardParamsChanged(value)
// Its destruction (the manager leaving the tree) clears the client's proxy.

#include "base/record.h"
#include "async/clock.h"
#include "async/lifetime.h"
#include "async/serial_queue.h"
#include "core/network_cleanup.h"
#include "models/app_state.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvel::platform {

// The guard's values while it applies (a run with the system proxy and the guard on); interval in seconds,
// already clamped.
struct ProxyGuardParams {
    qint64 port = 0;
    QList<QString> bypassDomain;
    qint64 interval = 0;
};
KORVEL_RECORD(ProxyGuardParams, KORVEL_FIELD(port), KORVEL_FIELD(bypassDomain), KORVEL_FIELD(interval))

class ProxyManagerState {
public:
    // Starts the repair of a proxy a crash left behind, as the chain's first job.
    explicit ProxyManagerState(core::NetworkCleanup& cleanup, Clock& clock = Clock::system());
    // Cancels the guard and clears the client's proxy, outside the chain and without waiting.
    ~ProxyManagerState();
    ProxyManagerState(const ProxyManagerState&) = delete;
    ProxyManagerState& operator=(const ProxyManagerState&) = delete;

    // A delivery of the proxy state; a value equal to the previous one does nothing.
    void proxyStateChanged(const ProxyState& state);
    // A delivery of the guard parameters (none: the guard does not apply); equal values do nothing.
    void guardParamsChanged(const std::optional<ProxyGuardParams>& params);

    // Settles once every job scheduled so far has run.
    QCoro::Task<> settled();

private:
    void schedule(std::function<QCoro::Task<>()> job);
    void syncGuardTimer();
    QCoro::Task<> updateProxy(ProxyState state);
    QCoro::Task<> refreshGuard(ProxyGuardParams params);
    QCoro::Task<bool> startSystemProxy(qint64 port, QList<QString> bypassDomain);

    core::NetworkCleanup& _cleanup;
    Clock& _clock;
    std::optional<ProxyState> _state;
    std::optional<ProxyGuardParams> _guard;
    std::unique_ptr<TimerHandle> _guardTimer;
    SerialAsyncQueue _chain;
    Lifetime _lifetime;
};

} // namespace korvel::platform
