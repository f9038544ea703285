/*
 * Takes the core through connecting, connected and initialised, publishing the status on the way.
 * connectCore and restartWorker both end in initCore, and ensureConnectedAndInitialized builds on
 * connectCore. The two in-flight futures let later callers find an attempt that is already
 * running. After a co_await, members and services are touched only once a LifetimeWatch shows the
 * actions still exist.
 */
#include "providers/actions/core_action.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "core/core_controller.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"

namespace korvel::actions {
namespace {

void setStatus(state::Container& container, CoreStatus status)
{
    container.notifier(providers::coreStatusProvider).setState(status);
}

} // namespace

// A throw from start and one from initCore are handled alike, so a core that started but failed to
// initialise also ends up disconnected.
QCoro::Task<> CoreAction::connectCore()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    setStatus(s.container, CoreStatus::connecting);
    std::exception_ptr failure;
    try {
        co_await s.core.start();
        if (!alive) {
            co_return;
        }
        setStatus(s.container, CoreStatus::connected);
        co_await initCore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive) {
        setStatus(s.container, CoreStatus::disconnected);
        s.shell.showNotifier(errorText(failure));
    }
}

QCoro::Task<> CoreAction::initCore()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    const bool initialised = co_await s.core.isInit();
    if (!alive) {
        co_return;
    }
    const qint64 version = s.container.read(providers::versionProvider);
    // An initialised core is not initialised again; its groups are loaded with a single attempt
    // instead.
    if (initialised) {
        co_await _actions.proxies().updateGroups(1);
        co_return;
    }
    const bool result = co_await s.core.init(version);
    CommonPrint::log(QStringLiteral("init result: ") + (result ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<> CoreAction::ensureConnectedAndInitialized()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    // A loop, not an if: when this waiter resumes, another may already have taken the slot.
    while (_ensureInFlight) {
        const Future<> running = *_ensureInFlight;
        co_await running;
        if (!alive) {
            co_return;
        }
    }
    // Asked only of a connected core: a call to an absent one would just fail.
    if (s.core.isConnected()) {
        const bool ready = co_await s.core.isInit();
        // The connection is tested again because it can drop while isInit is being answered.
        if (!alive || (ready && s.core.isConnected())) {
            co_return;
        }
    }
    const Completer<> done;
    _ensureInFlight = done.future();
    std::exception_ptr failure;
    try {
        if (!s.core.isConnected()) {
            CommonPrint::log(QStringLiteral("core not connected, connecting before setupConfig"));
            co_await connectCore();
            if (!alive) {
                co_return;
            }
        }
        // connectCore initialises too but swallows its failures, so the state is asked for afresh.
        const bool ready = co_await s.core.isInit();
        if (alive && !ready) {
            CommonPrint::log(QStringLiteral("core not init, initializing before setupConfig"));
            co_await initCore();
        }
    } catch (...) {
        // Kept until the slot is cleared and the waiters are released; throwing here would leave
        // them waiting.
        failure = std::current_exception();
    }
    // Cleared before the waiters resume, so they find the slot free.
    if (alive) {
        _ensureInFlight.reset();
    }
    done.complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Future<> CoreAction::restartCore(bool startRun)
{
    // Counted before the in-flight test, so that a running worker notices this request in its
    // loop.
    ++_restartRequestCount;
    _restartStartRun = startRun;
    if (_restartInFlight) {
        return *_restartInFlight;
    }
    const Completer<> done;
    _restartInFlight = done.future();
    // Copied before the worker starts: a QCoro task runs at once up to its first suspension, so
    // the slot could already be empty at the return.
    const Future<> future = *_restartInFlight;
    detached(restartWorker(done), _lifetime.watch(), "CoreAction restart");
    return future;
}

QCoro::Task<> CoreAction::restartWorker(Completer<> done)
{
    const LifetimeWatch alive = _lifetime.watch();
    const ActionServices& s = _actions.services();
    std::exception_ptr failure;
    try {
        setStatus(s.container, CoreStatus::connecting);
        co_await s.core.restart();
        if (!alive) {
            co_return;
        }
        setStatus(s.container, CoreStatus::connected);
        co_await initCore();
        qint64 handled = 0;
        // With count 1, the first pass sets handled to 1. Two requests arriving during it raise
        // the count to 3, and one more pass serves both.
        while (alive && handled < _restartRequestCount) {
            handled = _restartRequestCount;
            const bool run = _restartStartRun || s.container.read(providers::isStartProvider);
            if (run) {
                co_await _actions.setup().updateStatus(true, true);
            } else {
                co_await _actions.setup().applyProfile(true);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        setStatus(s.container, CoreStatus::disconnected);
    }
    // Emptied before completing, so a waiter that asks for another restart on resuming gets a new
    // worker, not this finished one.
    _restartInFlight.reset();
    if (failure) {
        done.completeError(failure);
    } else {
        done.complete();
    }
}

QCoro::Task<bool> CoreAction::tryStartCore()
{
    const ActionServices& s = _actions.services();
    const qint64 now = s.clock.nowMs();
    // After an automatic start at 10000 ms, a call at 13999 is refused and one at 14000 passes;
    // failed starts count too.
    const bool recently = _lastAutoStartAtMs && now - *_lastAutoStartAtMs < kAutoStartIntervalMs;
    if (s.core.isConnected() || s.container.read(providers::coreStatusProvider) == CoreStatus::connecting || recently
        || _restartInFlight) {
        co_return false;
    }
    _lastAutoStartAtMs = now;
    const Future<> restart = restartCore(true);
    co_await restart;
    co_return true;
}

} // namespace korvel::actions
