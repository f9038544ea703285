/*
 * Gives actions one object through which to reach the application's state, its exit, the core's
 * authorization and file saving. Most calls pass straight to the object that does the work, and
 * their tasks are returned unchanged for the caller to await. Deferred callbacks and the platform
 * brightness are handled here, the first tied to this object's lifetime.
 */
#include "app/actions_host.h"

#include "app/global_state.h"
#include "app/system_action.h"
#include "platform/system_services.h"

#include <QTimer>

namespace korvel::app {

ActionsHost::ActionsHost(GlobalState& state, SystemAction& systemAction, platform::System& system, SaveFile saveFile)
    : _state(state), _systemAction(systemAction), _system(system), _saveFile(std::move(saveFile))
{
}

std::optional<QDateTime> ActionsHost::runStartTime() const { return _state.runStartTime(); }

bool ActionsHost::startupStatus() const { return _state.startupStatus(); }

void ActionsHost::setStartupStatus(bool on) { _state.setStartupStatus(on); }

std::optional<SetupState> ActionsHost::lastSetupState() const { return _state.lastSetupState(); }

void ActionsHost::setLastSetupState(std::optional<SetupState> state) { _state.setLastSetupState(std::move(state)); }

QCoro::Task<> ActionsHost::handleStart(QList<UpdateTask> tasks) { return _state.handleStart(std::move(tasks)); }

QCoro::Task<> ActionsHost::handleStop() { return _state.handleStop(); }

void ActionsHost::showNotifier(const QString& text) { _state.showNotifier(text); }

void ActionsHost::showError(const QString& text) { _state.showNotifier(text, std::nullopt, MessageTone::error); }

// The text is taken by value, so the coroutine keeps its own copy while the message is awaited.
QCoro::Task<> ActionsHost::showMessage(QString text) { co_await _state.showMessage(text); }

QCoro::Task<AuthorizeCode> ActionsHost::authorizeCore() { return _system.authorizeCore(); }

QCoro::Task<> ActionsHost::handleExit() { return _systemAction.handleExit(); }

QCoro::Task<std::optional<QString>> ActionsHost::saveFileWithPath(QString suggestedName, QString filePath)
{
    return _saveFile(std::move(suggestedName), std::move(filePath));
}

// Runs fn from the event loop, after the current call has returned. The timer has no context
// object to cancel it, so the watch is captured and checked before fn runs.
void ActionsHost::afterFrame(std::function<void()> fn)
{
    const LifetimeWatch alive = _lifetime.watch();
    QTimer::singleShot(0, [alive, fn = std::move(fn)] {
        if (alive) {
            fn();
        }
    });
}

// Light is the answer until a brightness source has been set.
Brightness ActionsHost::platformBrightness() const { return _brightness ? _brightness() : Brightness::light; }

} // namespace korvel::app
