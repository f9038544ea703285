#pragma once

// The actions' side of the application: the run's state and the update timers, messages and dialogs through the
// global state, the exit sequence through the system action, the helper installation through the platform. What
// only the window can do (the save dialog, the platform's brightness) is handed in by the composition root.

#include "async/lifetime.h"
#include "providers/actions/actions_shell.h"

#include <functional>

namespace korvel::platform {
class System;
}

namespace korvel::app {

class GlobalState;
class SystemAction;

class ActionsHost : public actions::ActionsShell {
public:
    using SaveFile = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName, QString filePath)>;

    // All must outlive the host.
    ActionsHost(GlobalState& state, SystemAction& systemAction, platform::System& system, SaveFile saveFile);
    ActionsHost(const ActionsHost&) = delete;
    ActionsHost& operator=(const ActionsHost&) = delete;

    // The window's brightness once it exists; light before.
    void setPlatformBrightness(std::function<Brightness()> brightness) { _brightness = std::move(brightness); }

    std::optional<QDateTime> runStartTime() const override;
    bool startupStatus() const override;
    void setStartupStatus(bool on) override;
    std::optional<SetupState> lastSetupState() const override;
    void setLastSetupState(std::optional<SetupState> state) override;
    QCoro::Task<> handleStart(QList<UpdateTask> tasks) override;
    QCoro::Task<> handleStop() override;
    void showNotifier(const QString& text) override;
    void showError(const QString& text) override;
    QCoro::Task<> showMessage(QString text) override;
    QCoro::Task<AuthorizeCode> authorizeCore() override;
    QCoro::Task<> handleExit() override;
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString filePath) override;
    void afterFrame(std::function<void()> fn) override;
    Brightness platformBrightness() const override;

private:
    GlobalState& _state;
    SystemAction& _systemAction;
    platform::System& _system;
    SaveFile _saveFile;
    std::function<Brightness()> _brightness;
    Lifetime _lifetime;
};

} // namespace korvel::app
