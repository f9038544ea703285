#pragma once

// The periodic updates of a run: the run time every second, the traffic every two seconds; and the about view's
// update-check result.

#include "async/lifetime.h"
#include "base/json.h"

#include <QCoroTask>

#include <optional>

namespace korvel::actions {

class Actions;

class CommonAction {
public:
    explicit CommonAction(Actions& actions) : _actions(actions) {}

    // RunTime: whole milliseconds since the run started; none while the run is off.
    void updateRunTime();
    QCoro::Task<> updateRunTimeTask();
    // Never fails: a failure is logged, and what was not yet stored keeps its value.
    QCoro::Task<> updateTraffic();
    QCoro::Task<> checkUpdateResultHandle(std::optional<Json> data);

private:
    Actions& _actions;
    Lifetime _lifetime;
};

} // namespace korvel::actions
