/*
 * Checks the order, the single final step and the time limit of a shutdown sequence on a manual
 * clock. Steps supplies coroutines that write to one shared log, and its flags make a chosen step
 * hang on a gate or throw. A test starts an exit, moves the clock or opens a gate, and then
 * compares the log and the number of final steps. The last test covers exitStep, which puts a
 * limit on a single task.
 */
#include "app/exit_coordinator.h"

#include "async/clock.h"
#include "async/completion.h"
#include "base/errors.h"
#include "support/event_wait.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

// Steps that log their start and end, and can hang until released or fail.
struct Steps {
    ManualClock clock;
    QStringList log;
    Completer<> cleanupGate;
    Completer<> coreGate;
    // The flags are read while a step runs, so a test sets them before it calls exit.
    bool hangCleanup = false;
    bool hangCore = false;
    bool failWindow = false;
    bool failExit = false;
    int exits = 0;

    SystemExitCoordinator::Step step(QString name)
    {
        // The lambda is not a coroutine itself; it passes its captures to run as arguments. Those
        // are copied into the coroutine's frame, so a step that hangs stays valid even if the
        // lambda object is gone. The Steps object must still outlive the step.
        return [this, name]() -> QCoro::Task<> { return run(this, name); };
    }

    static QCoro::Task<> run(Steps* self, QString name)
    {
        // The start is logged on entry and "done" only at the end, so a name without its "done"
        // means that the step hung or failed.
        self->log << name;
        if (name == QLatin1String("cleanup") && self->hangCleanup) {
            co_await self->cleanupGate.future();
        }
        if (name == QLatin1String("closeCore") && self->hangCore) {
            co_await self->coreGate.future();
        }
        if (name == QLatin1String("closeWindow") && self->failWindow) {
            throw StateError(QStringLiteral("window failed"));
        }
        if (name == QLatin1String("exitApplication")) {
            // Counted before the throw, so a final step that fails still counts as run.
            ++self->exits;
            if (self->failExit) {
                throw StateError(QStringLiteral("exit failed"));
            }
        }
        self->log << name + QStringLiteral(" done");
    }

    std::unique_ptr<SystemExitCoordinator> make()
    {
        return std::make_unique<SystemExitCoordinator>(clock, step(QStringLiteral("closeWindow")),
                                                       step(QStringLiteral("closeCore")),
                                                       step(QStringLiteral("exitApplication")));
    }
};

TEST(SystemExitCoordinator, RunsTheStepsInOrderAndTheFinalStepOnce)
{
    Steps steps;
    auto coordinator = steps.make();
    EXPECT_FALSE(coordinator->isStarted());
    const Future<> first = coordinator->exit(steps.step(QStringLiteral("cleanup")));
    // A second request joins the first: its cleanup never runs.
    const Future<> second = coordinator->exit(steps.step(QStringLiteral("other cleanup")));
    EXPECT_TRUE(coordinator->isStarted());
    ASSERT_TRUE(testing::waitUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_EQ(steps.log, (QStringList{"cleanup", "cleanup done", "closeWindow", "closeWindow done", "closeCore",
                                      "closeCore done", "exitApplication", "exitApplication done"}));
    EXPECT_FALSE(first.error());
    EXPECT_EQ(steps.exits, 1);
    // The watchdog went with the normal end.
    steps.clock.advance(SystemExitCoordinator::kWatchdogMs * 2);
    EXPECT_EQ(steps.exits, 1);
}

TEST(SystemExitCoordinator, TheWatchdogStartsTheFinalStepWhenAStepHangs)
{
    Steps steps;
    steps.hangCore = true;
    auto coordinator = steps.make();
    const Future<> exit = coordinator->exit(steps.step(QStringLiteral("cleanup")));
    // One millisecond short of the limit nothing happens yet; the next advance lands exactly on it
    // and runs the final step.
    steps.clock.advance(SystemExitCoordinator::kWatchdogMs - 1);
    EXPECT_EQ(steps.exits, 0);
    steps.clock.advance(1);
    EXPECT_EQ(steps.exits, 1);
    // The watchdog runs the final step but does not complete the exit, because closeCore is still
    // hanging on its gate.
    EXPECT_FALSE(exit.isReady());
    // The normal path reaching the final step later does not run it again.
    steps.coreGate.complete();
    ASSERT_TRUE(testing::waitUntil([&] { return exit.isReady(); }));
    EXPECT_EQ(steps.exits, 1);
    EXPECT_EQ(steps.log.count(QStringLiteral("exitApplication")), 1);
}

TEST(SystemExitCoordinator, AFailingStepStopsNothingAndTheFirstFailureReachesTheCaller)
{
    Steps steps;
    steps.failWindow = true;
    steps.failExit = true;
    auto coordinator = steps.make();
    const Future<> exit = coordinator->exit(steps.step(QStringLiteral("cleanup")));
    ASSERT_TRUE(testing::waitUntil([&] { return exit.isReady(); }));
    EXPECT_TRUE(steps.log.contains(QStringLiteral("closeCore done")));
    EXPECT_EQ(steps.exits, 1);
    ASSERT_TRUE(exit.error());
    // Both closeWindow and exitApplication throw, and the caller gets the earlier error, not the
    // last one.
    EXPECT_EQ(errorText(exit.error()), QStringLiteral("window failed"));
}

TEST(SystemExitCoordinator, ATaskThatFailsBeforeItsFirstWaitStillCountsAsTheFinalStep)
{
    ManualClock clock;
    int exits = 0;
    auto noop = []() -> QCoro::Task<> { co_return; };
    // This step throws without ever suspending, so its task has already failed by the time the
    // coordinator holds it. The count must still be one, with no second attempt.
    SystemExitCoordinator coordinator(clock, noop, noop, [&exits]() -> QCoro::Task<> {
        ++exits;
        throw StateError(QStringLiteral("refused"));
    });
    const Future<> exit = coordinator.exit(noop);
    ASSERT_TRUE(testing::waitUntil([&] { return exit.isReady(); }));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(exit.error());
}

// The future is taken by value, so the coroutine's frame keeps its own copy while it is suspended.
QCoro::Task<> hangUntil(Future<> gate) { co_await gate; }
QCoro::Task<> failAtOnce()
{
    throw StateError(QStringLiteral("broken"));
    // Never reached, but it makes the function a coroutine, so the error is stored in the task
    // instead of leaving the call itself.
    co_return;
}

TEST(ExitStep, EndsAtItsLimitAndSwallowsFailures)
{
    ManualClock clock;
    Completer<> gate;
    auto limited = testing::start(exitStep(clock, hangUntil(gate.future()), 400));
    // 399 ms leaves the step waiting, and one more reaches the limit of 400 although the gate is
    // still closed.
    clock.advance(399);
    EXPECT_FALSE(limited->done);
    clock.advance(1);
    ASSERT_TRUE(testing::waitUntil([&] { return limited->done; }));
    EXPECT_FALSE(limited->error);
    gate.complete(); // the step's task ends later on its own, touching nothing

    auto failed = testing::start(exitStep(clock, failAtOnce(), 400));
    ASSERT_TRUE(testing::waitUntil([&] { return failed->done; }));
    // The error ends the step at once and is not passed on, so a caller can go on to its next
    // step.
    EXPECT_FALSE(failed->error);
}

} // namespace
} // namespace korvel::app
