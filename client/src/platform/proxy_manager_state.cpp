#include "platform/proxy_manager_state.h"

#include "util/common_print.h"
#include "util/detached.h"

namespace korvel::platform {
namespace {

// A job of the chain: skipped once its owner is gone; a failure is logged and the chain goes on.
QCoro::Task<> runJob(std::function<QCoro::Task<>()> job, LifetimeWatch owner)
{
    if (!owner) {
        co_return;
    }
    try {
        co_await job();
    } catch (const std::exception& error) {
        CommonPrint::log(QStringLiteral("update system proxy failed: ") + QString::fromUtf8(error.what()),
                         LogLevel::warning);
    }
}

QCoro::Task<> nothing() { co_return; }

} // namespace

ProxyManagerState::ProxyManagerState(core::NetworkCleanup& cleanup, Clock& clock) : _cleanup(cleanup), _clock(clock)
{
    // On the chain, so that the repair and the first clear cannot interleave.
    schedule([this] { return _cleanup.recoverFromAbnormalExit(); });
}

ProxyManagerState::~ProxyManagerState()
{
    _guardTimer.reset();
    _lifetime.end();
    // The cleanup outlives this state; only what is the client's is cleared.
    const int port = _state ? static_cast<int>(_state->port) : 0;
    detached(_cleanup.stopSystemProxy(false, port), LifetimeWatch(std::make_shared<const bool>(true)), "ProxyManager");
}

void ProxyManagerState::proxyStateChanged(const ProxyState& state)
{
    if (_state == state) {
        return;
    }
    _state = state;
    schedule([this, state] { return updateProxy(state); });
}

void ProxyManagerState::guardParamsChanged(const std::optional<ProxyGuardParams>& params)
{
    if (_guard == params) {
        return;
    }
    _guard = params;
    syncGuardTimer();
}

QCoro::Task<> ProxyManagerState::settled()
{
    const auto last = [] { return nothing(); };
    co_await _chain.add(last);
}

void ProxyManagerState::schedule(std::function<QCoro::Task<>()> job)
{
    auto run = [job = std::move(job), owner = _lifetime.watch()] { return runJob(job, owner); };
    detached(_chain.add(std::move(run)), _lifetime.watch(), "ProxyManager");
}

void ProxyManagerState::syncGuardTimer()
{
    _guardTimer.reset();
    if (!_guard) {
        return;
    }
    _guardTimer = _clock.every(_guard->interval * 1000, [this] {
        // The values current at the tick, not those the timer was made with.
        if (_guard) {
            schedule([this, params = *_guard] { return refreshGuard(params); });
        }
    });
}

QCoro::Task<> ProxyManagerState::updateProxy(ProxyState state)
{
    bool done = false;
    if (state.isStart && state.systemProxy) {
        done = co_await startSystemProxy(state.port, state.bypassDomain);
    } else {
        // Only what the cleanup recognises as the client's: its marker, this run's setting, or the mixed port.
        done = co_await _cleanup.stopSystemProxy(false, static_cast<int>(state.port));
    }
    if (!done) {
        CommonPrint::log(QStringLiteral("update system proxy failed"), LogLevel::warning);
    }
}

QCoro::Task<> ProxyManagerState::refreshGuard(ProxyGuardParams params)
{
    const bool done = co_await startSystemProxy(params.port, params.bypassDomain);
    if (!done) {
        CommonPrint::log(QStringLiteral("proxy guard refresh failed"), LogLevel::warning);
    }
}

QCoro::Task<bool> ProxyManagerState::startSystemProxy(qint64 port, QList<QString> bypassDomain)
{
    if (port <= 0) {
        CommonPrint::log(QStringLiteral("skip system proxy: invalid mixed port %1").arg(port), LogLevel::warning);
        co_return false;
    }
    const bool done = co_await _cleanup.startSystemProxy(static_cast<int>(port), bypassDomain);
    co_return done;
}

KORVEL_RECORD_DEFINE(ProxyGuardParams)

} // namespace korvel::platform
