/*
 * Keeps plain copies of a few container values, from which the button and the status pill get
 * their opacity, labels and aura timing. A provider change goes through assign, which drops equal
 * values, then recompute, which settles the aura before announcing the change. Commands run the
 * other way: press checks the copies and hands on to tap, which stops at once or schedules a
 * start, while restart asks the user first. Both tap and restart read the container again rather
 * than rely on the copies.
 */
#include "pages/dashboard/connect_controller.h"

#include "l10n/app_localizations.h"
#include "providers/panel_notifiers.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "util/debouncer.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::dashboard {

namespace {
using l10n::texts;
} // namespace

ConnectController::ConnectController(state::Container& container, Debouncer& debouncer, DashboardHooks hooks,
                                     QObject* parent)
    : QObject(parent), _container(container), _debouncer(debouncer), _hooks(std::move(hooks))
{
    // The run time changes every second while running, but only its presence shows here.
    container.changes(providers::initProvider, this, [this](bool v) { assign(_init, v); });
    container.changes(providers::dashboardCanConnectProvider, this, [this](bool v) { assign(_canConnect, v); });
    container.changes(providers::runTimeProvider, this,
                      [this](const std::optional<qint64>& v) { assign(_running, v.has_value()); });
    container.changes(providers::coreStatusProvider, this, [this](CoreStatus v) { assign(_coreStatus, v); });
    container.changes(providers::dashboardUiActiveProvider, this, [this](bool v) { assign(_uiActive, v); });
    container.changes(providers::subscriptionStatusProvider, this,
                      [this](const providers::SubscriptionStatus& v) { assign(_subscriptionMessage, v.message); });
    // These reads fill the fields directly, not through assign, so they emit no changed(). Whoever
    // connects to the controller afterwards has to read its current state once.
    _init = container.read(providers::initProvider);
    _canConnect = container.read(providers::dashboardCanConnectProvider);
    _running = container.read(providers::runTimeProvider).has_value();
    _coreStatus = container.read(providers::coreStatusProvider);
    _uiActive = container.read(providers::dashboardUiActiveProvider);
    _subscriptionMessage = container.read(providers::subscriptionStatusProvider).message;
    syncAnimation();
}

template <class T>
void ConnectController::assign(T& field, const T& value)
{
    // For example, a run time going from 5000 to 6000 ms arrives here as true over true and ends
    // without a signal.
    if (field == value) {
        return;
    }
    field = value;
    recompute();
}

void ConnectController::recompute()
{
    // The aura's fields are settled first, so a slot on changed() that reads auraRunning() or
    // auraPeriodMs() gets values matching the rest of the state.
    syncAnimation();
    emit changed();
}

void ConnectController::syncAnimation()
{
    const bool isLive = live();
    const bool isAnimating = animating();
    // Both flags count: a run that begins while the aura moves leaves isAnimating true, yet the
    // period must go from 3000 to 2400 ms and be announced.
    if (isLive == _syncedLive && isAnimating == _syncedAnimating) {
        return;
    }
    _syncedLive = isLive;
    _syncedAnimating = isAnimating;
    if (isAnimating) {
        _auraPeriodMs = isLive ? kLivePeriodMs : kIdlePeriodMs;
        _auraRunning = true;
    } else {
        _auraRunning = false;
    }
    emit auraChanged();
}

double ConnectController::diskOpacity() const
{
    if (!ready()) {
        // Dimmer when nothing could be connected at all than while the core is still starting.
        return _canConnect ? 0.62 : 0.75;
    }
    // A ready button stays dimmed until the core is connected, the same condition enabled() sets
    // before a press counts.
    return _coreStatus == CoreStatus::connected ? 1.0 : 0.78;
}

std::optional<QString> ConnectController::innerLabel() const
{
    if (!ready()) {
        return std::nullopt;
    }
    return _running ? texts().disconnecting() : texts().openConnect();
}

QString ConnectController::accessibleName() const { return _running ? texts().disconnecting() : texts().openConnect(); }

std::optional<QString> ConnectController::statusMessage() const
{
    if (_canConnect) {
        return std::nullopt;
    }
    return _subscriptionMessage.value_or(texts().noPlan());
}

std::optional<QString> ConnectController::coreStatusText() const
{
    switch (_coreStatus) {
    case CoreStatus::connecting:
        return texts().connecting();
    case CoreStatus::disconnected:
        return texts().disconnected();
    case CoreStatus::connected:
        break;
    }
    return std::nullopt;
}

QString ConnectController::versionText() const { return QStringLiteral("V") + _hooks.version; }

void ConnectController::press()
{
    if (enabled()) {
        tap(_running);
    }
}

void ConnectController::tap(bool running)
{
    if (running) {
        // A stop also drops a start that has not fired yet.
        _debouncer.cancel(FunctionTag::updateStatus);
        if (_hooks.updateStatus) {
            detached(_hooks.updateStatus(false), this);
        }
        return;
    }
    if (_container.read(providers::dashboardCanConnectProvider)) {
        // The hook flips the switch, so it is called only while the setting reads off; calling it
        // with the proxy on would turn it off.
        if (!_container.read(providers::networkSettingProvider).systemProxy && _hooks.updateSystemProxy) {
            _hooks.updateSystemProxy();
        }
        // The debouncer runs the start later, when the controller may already be destroyed; the
        // guarded pointer then reads null and the start is dropped.
        const QPointer self(this);
        _debouncer.call(
            FunctionTag::updateStatus,
            [self] {
                if (self && self->_hooks.updateStatus) {
                    detached(self->_hooks.updateStatus(true), self.data());
                }
            },
            kStartDebounceMs);
        return;
    }
    if (_hooks.showNotifier) {
        const auto status = _container.read(providers::subscriptionStatusProvider);
        _hooks.showNotifier(status.message.value_or(texts().noPlan()));
    }
}

namespace {

// The parameters are taken by value so that the coroutine's frame owns them: the hooks and the
// question outlast the wait even if the controller does not. The caller must have checked that
// confirm is set.
QCoro::Task<> askAndRestart(QPointer<ConnectController> self, DashboardHooks hooks, QString question)
{
    const std::optional<bool> answer = co_await hooks.confirm(question);
    if (!self) {
        co_return;
    }
    // A dismissed question gives no answer and counts as a refusal.
    if (answer.value_or(false) && hooks.restartCore) {
        hooks.restartCore();
    }
}

} // namespace

void ConnectController::restart()
{
    const CoreStatus status = _container.read(providers::coreStatusProvider);
    if (status == CoreStatus::connecting || !_hooks.confirm) {
        return;
    }
    const QString question = status == CoreStatus::connected ? texts().forceRestartCoreTip() : texts().restartCoreTip();
    detached(askAndRestart(QPointer(this), _hooks, question), this);
}

} // namespace korvel::dashboard
