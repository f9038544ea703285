#pragma once

// The one way out of the process: cleanup, close window, close core, then the final step, each awaited in turn.
// A second request joins the running sequence. A watchdog starts the final step when the sequence has not reached
// it after its limit, and the final step runs exactly once whoever reaches it first. A step's failure never stops
// the sequence; the first one is raised to the callers after the final step has run.

#include "async/clock.h"
#include "async/completion.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::app {

// Waits for the task at most limitMs on the clock; a time-out or a failure is swallowed. The task runs on when
// the limit passes first.
QCoro::Task<> exitStep(Clock& clock, QCoro::Task<> task, qint64 limitMs);

class SystemExitCoordinator {
public:
    using Step = std::function<QCoro::Task<>()>;

    static constexpr qint64 kWatchdogMs = 8000;

    SystemExitCoordinator(Clock& clock, Step closeWindow, Step closeCore, Step exitApplication,
                          qint64 watchdogMs = kWatchdogMs);
    ~SystemExitCoordinator();
    SystemExitCoordinator(const SystemExitCoordinator&) = delete;
    SystemExitCoordinator& operator=(const SystemExitCoordinator&) = delete;

    // Starts the sequence with cleanup as its first step, or gives the running one.
    Future<> exit(Step cleanup);
    bool isStarted() const { return _exitTask.has_value(); }

private:
    QCoro::Task<> run(Step cleanup);
    QCoro::Task<> runStep(const Step& step);
    Future<> exitApplicationOnce();

    Clock& _clock;
    const Step _closeWindow;
    const Step _closeCore;
    const Step _exitApplication;
    const qint64 _watchdogMs;
    std::optional<Future<>> _exitTask;
    std::optional<Future<>> _exitApplicationTask;
    std::exception_ptr _firstError;
    std::unique_ptr<TimerHandle> _watchdog;
};

} // namespace korvel::app
