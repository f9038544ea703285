#pragma once

// What the actions need of the application, which lives above them: the global state's run start time,
// start-up flag, last applied set-up and update timers, the transient message, the helper installation, the
// exit sequence and the save dialog. app::ActionsHost implements it over GlobalState, SystemAction and the
// platform; tests give a recording one.

#include "enum/enum.h"
#include "models/app_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::actions {

class ActionsShell {
public:
    using UpdateTask = std::function<QCoro::Task<>()>;

    virtual ~ActionsShell() = default;

    // The start of the current run; none while the run is off.
    virtual std::optional<QDateTime> runStartTime() const = 0;
    // Set until the start-up status has been applied.
    virtual bool startupStatus() const = 0;
    virtual void setStartupStatus(bool on) = 0;
    // The set-up the core was last given.
    virtual std::optional<SetupState> lastSetupState() const = 0;
    virtual void setLastSetupState(std::optional<SetupState> state) = 0;

    // Records the run start time when none is set and starts the update timers with the tasks (the first every
    // second, the others every two seconds).
    virtual QCoro::Task<> handleStart(QList<UpdateTask> tasks) = 0;
    // Stops the update timers and clears the run start time.
    virtual QCoro::Task<> handleStop() = 0;

    // A transient message to the user.
    virtual void showNotifier(const QString& text) = 0;
    // The same, drawn as an error.
    virtual void showError(const QString& text) { showNotifier(text); }
    // A message the user closes.
    virtual QCoro::Task<> showMessage(QString text) = 0;
    // Installs the helper service when needed (System.authorizeCore).
    virtual QCoro::Task<AuthorizeCode> authorizeCore() = 0;
    // The application's exit sequence; the process ends.
    virtual QCoro::Task<> handleExit() = 0;
    // Offers the file for saving under the suggested name; the chosen path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString filePath) = 0;
    // Runs fn after the next frame, so no notifier changes while one is being built.
    virtual void afterFrame(std::function<void()> fn) = 0;
    // The platform's brightness now.
    virtual Brightness platformBrightness() const = 0;
};

} // namespace korvel::actions
