/*
 * Runs the exit steps one after another and keeps the whole sequence and its final step as two
 * stored futures. Each is started once and handed to whoever asks again, which is how a second
 * exit request and the watchdog join work already under way. Failures are collected in _firstError
 * and rethrown only at the end of run.
 */
#include "app/exit_coordinator.h"

#include "util/common_print.h"

namespace korvel::app {
namespace {

// Takes the step by value, so the coroutine holds its own copy while suspended.
QCoro::Task<> callStep(SystemExitCoordinator::Step step) { co_await step(); }

} // namespace

QCoro::Task<> exitStep(Clock& clock, QCoro::Task<> task, qint64 limitMs)
{
    const Future<> running = startFuture(std::move(task));
    const bool settled = co_await running.wait(clock, limitMs);
    if (!settled) {
        CommonPrint::log(QStringLiteral("exit step passed its limit of %1 ms").arg(limitMs), LogLevel::warning);
    } else if (running.error()) {
        CommonPrint::log(QStringLiteral("exit step failed: ") + errorText(running.error()), LogLevel::warning);
    }
}

SystemExitCoordinator::SystemExitCoordinator(Clock& clock, Step closeWindow, Step closeCore, Step exitApplication,
                                             qint64 watchdogMs)
    : _clock(clock),
      _closeWindow(std::move(closeWindow)),
      _closeCore(std::move(closeCore)),
      _exitApplication(std::move(exitApplication)),
      _watchdogMs(watchdogMs)
{
}

SystemExitCoordinator::~SystemExitCoordinator() = default;

Future<> SystemExitCoordinator::exit(Step cleanup)
{
    // Only the first caller's cleanup runs; a later one is dropped.
    if (!_exitTask) {
        _exitTask = startFuture(run(std::move(cleanup)));
    }
    return *_exitTask;
}

QCoro::Task<> SystemExitCoordinator::run(Step cleanup)
{
    // With the default 8000 ms, a window step that hangs from second 3 leaves the final step to
    // start at second 8. Should the sequence resume later, it gets that same future.
    _watchdog = _clock.schedule(_watchdogMs, [this] {
        CommonPrint::log(QStringLiteral("exit watchdog fired"), LogLevel::warning);
        exitApplicationOnce();
    });
    co_await runStep(cleanup);
    co_await runStep(_closeWindow);
    co_await runStep(_closeCore);
    _watchdog.reset();
    const Future<> last = exitApplicationOnce();
    // Waits without a limit; the failure is read from the future afterwards and counts only if no
    // earlier step failed.
    co_await last.wait(_clock);
    if (last.error() && !_firstError) {
        _firstError = last.error();
    }
    if (_firstError) {
        std::rethrow_exception(_firstError);
    }
}

QCoro::Task<> SystemExitCoordinator::runStep(const Step& step)
{
    std::exception_ptr error;
    try {
        // The call stands inside the try as well, since a step can throw before it gives a task.
        QCoro::Task<> running = step();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (error && !_firstError) {
        _firstError = error;
    }
}

Future<> SystemExitCoordinator::exitApplicationOnce()
{
    if (!_exitApplicationTask) {
        // A step that throws before its first suspension still gives a task that holds the failure.
        _exitApplicationTask = startFuture(callStep(_exitApplication));
    }
    return *_exitApplicationTask;
}

} // namespace korvel::app
