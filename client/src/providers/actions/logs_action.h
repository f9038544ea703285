#pragma once

// The in-app log: appending a line and exporting the ring to a file the user picks.

#include "async/lifetime.h"
#include "models/core_records.h"

#include <QCoroTask>

namespace korvel::actions {

class Actions;

class LogsAction {
public:
    explicit LogsAction(Actions& actions) : _actions(actions) {}

    void addLog(const Log& log);
    // True when the user saved the file, false when the dialog was cancelled; file failures propagate.
    QCoro::Task<bool> exportLogs();

private:
    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
