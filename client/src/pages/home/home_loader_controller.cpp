/*
 * Connects the subscription loader to the container's signals and to a cold-start timer, and turns
 * the loader's requests into the overlay flag. Refresh signals arrive through the listener or
 * firstFrame and meet in handlePanelSignal, which uses the tick to pass each one on once.
 * Callbacks check valid() first, because the loader and timer can call back while the controller
 * is being torn down.
 */
#include "pages/home/home_loader_controller.h"

#include "async/completion.h"
#include "providers/panel_action.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::home {

HomeLoaderController::HomeLoaderController(state::Container& container, account::SubscriptionLoaderHost& host,
                                           Clock& clock, QObject* parent)
    : QObject(parent), _container(container), _host(host), _clock(clock)
{
    const QPointer self(this);
    // Must exist before the listener below is registered, since that runs at once and may hand its
    // signal to the loader.
    _loader = std::make_unique<account::HomeSubscriptionLoader>(
        host, clock, [self] { return self && self->valid(); },
        [self](bool shown) {
            if (self && self->valid()) {
                self->setOverlay(shown);
            }
        });
    // Also runs at once with the current value.
    _container.value(providers::panelRefreshSignalProvider, this,
                     [this](const providers::PanelRefreshSignalState& signal) {
                         if (!valid()) {
                             return;
                         }
                         const bool repeated = _lastSignal && _lastSignal->tick == signal.tick;
                         _lastSignal = signal;
                         if (!repeated) {
                             handlePanelSignal(signal);
                         }
                     });
    _container.changes(providers::groupsProvider, this, [this](const QList<Group>&) {
        if (valid()) {
            _loader->tryDismissLoading();
        }
    });
    // Armed after the listener's first run, so a signal handled there does not cancel it;
    // coldStartFired then reads the current signal and returns.
    _coldStart = _clock.schedule(kColdStartMs, [this] { coldStartFired(); });
}

HomeLoaderController::~HomeLoaderController()
{
    // Whatever arrives from here on (loader steps, timers, signals) does nothing.
    _disposed = true;
    // The flag is already set here, so a callback made while the loader is destroyed finds valid()
    // false.
    _loader.reset();
    _coldStart.reset();
}

bool HomeLoaderController::handlePanelSignal(const providers::PanelRefreshSignalState& signal)
{
    // firstFrame usually brings back a signal the listener has already passed on; the equal tick
    // ends it here.
    if (_lastHandledTick && *_lastHandledTick == signal.tick) {
        return true;
    }
    // Login with tick 0 stands for no signal yet. It is not recorded and leaves the timer armed,
    // and coldStartFired tests for the same pair before it forces a load.
    if (signal.kind == providers::PanelRefreshKind::login && signal.tick == 0) {
        return false;
    }
    _lastHandledTick = signal.tick;
    _coldStart.reset();
    _loader->handlePanelRefresh(signal);
    if (signal.kind == providers::PanelRefreshKind::payment) {
        // The plan, expiry and traffic the user just paid for, wherever they are shown; the nodes follow only
        // when the loader reloads.
        detached(_container.notifier(providers::panelActionProvider).refreshPanelDataSilently(true, true), this);
    }
    return true;
}

void HomeLoaderController::firstFrame()
{
    if (!valid()) {
        return;
    }
    if (!_host.loggedIn()) {
        setOverlay(false);
        return;
    }
    handlePanelSignal(_container.read(providers::panelRefreshSignalProvider));
    _loader->tryDismissLoading();
}

void HomeLoaderController::coldStartFired()
{
    // Dropping the fired handle makes coldStartArmed() report false.
    _coldStart.reset();
    if (!valid() || !_host.loggedIn()) {
        return;
    }
    const providers::PanelRefreshSignalState signal = _container.read(providers::panelRefreshSignalProvider);
    if (signal.kind != providers::PanelRefreshKind::login || signal.tick != 0) {
        return;
    }
    CommonPrint::log(QStringLiteral("[订阅更新] 启动信号缺失，触发冷启动兜底检查"));
    (void)startFuture(_loader->checkAndLoad(true));
}

void HomeLoaderController::dismissOverlay()
{
    if (valid()) {
        setOverlay(false);
    }
}

void HomeLoaderController::setOverlay(bool shown)
{
    // overlayChanged goes out only on a real change, so repeated requests to show or hide are
    // silent.
    if (shown == _overlay) {
        return;
    }
    _overlay = shown;
    emit overlayChanged(shown);
}

} // namespace korvel::home
