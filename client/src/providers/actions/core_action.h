#pragma once

// Connects, initialises and restarts the proxy core. Restart requests coalesce into one worker (the core is
// restarted once, then the run or the profile is re-applied once per burst of requests); automatic restarts
// (tryStartCore) come at most once every 4 s. Failures of connectCore become a message; a restart's failure
// reaches everyone awaiting it.

#include "async/completion.h"
#include "async/lifetime.h"

#include <QCoroTask>

#include <optional>

namespace korvel::actions {

class Actions;

class CoreAction {
public:
    static constexpr qint64 kAutoStartIntervalMs = 4'000;

    explicit CoreAction(Actions& actions) : _actions(actions) {}

    // Never throws: a failure sets the core status to disconnected and is shown.
    QCoro::Task<> connectCore();
    QCoro::Task<> initCore();
    // Single flight; a failure reaches only the caller whose attempt failed, waiting callers try again.
    QCoro::Task<> ensureConnectedAndInitialized();
    // The completion of the restart worker, the running one when there is one.
    Future<> restartCore(bool startRun = false);
    // True when it restarted the core (and waited for it).
    QCoro::Task<bool> tryStartCore();

private:
    QCoro::Task<> restartWorker(Completer<> done);

    Actions& _actions;
    std::optional<Future<>> _ensureInFlight;
    qint64 _restartRequestCount = 0;
    bool _restartStartRun = false;
    std::optional<Future<>> _restartInFlight;
    std::optional<qint64> _lastAutoStartAtMs;
    Lifetime _lifetime;
};

} // namespace korvel::actions
