// The lifecycle over the in-memory bridge and a scripted launcher: every scenario asserts the ordered log of
// what happened (published states, launches, stops, reported failures).

#include "core/desktop/desktop_core_lifecycle.h"
#include "fake_ipc_bridge.h"
#include "fake_launcher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace korvel::core {
namespace {

using testing::FakeIpcBridge;
using testing::FakeLauncher;

const QString kPipe = QStringLiteral("\\\\.\\pipe\\KorvelCore_0123456789abcdef0123456789abcdef");

// "pending", "done", or the failure's code.
QString outcome(const Future<>& command)
{
    // A command still under way is named here, so result() is reached only once the command has
    // ended.
    if (!command.isReady()) {
        return "pending";
    }
    try {
        command.result();
        return "done";
    } catch (const DesktopCoreFailure& failure) {
        // Only this failure type becomes text. Another exception passes through and fails the test
        // that asked.
        return failure.code();
    }
}

// Gives the failure itself, for tests that look beyond its code. A command that succeeded makes
// this throw, so a test cannot go on to check a failure that never came.
DesktopCoreFailure failureOf(const Future<>& command)
{
    try {
        command.result();
    } catch (const DesktopCoreFailure& failure) {
        return failure;
    }
    throw std::runtime_error("the command did not fail");
}

// A lifecycle over the in-memory bridge and the scripted launcher, closed when it goes.
struct Rig {
    // The connections are made once all members exist. Phases and failures go into the same log
    // the launcher writes to, which is what lets a test check, for example, that "launch 100"
    // falls between "starting" and "running".
    Rig()
    {
        QObject::connect(&lifecycle, &DesktopCoreLifecycle::stateChanged, &lifecycle,
                         [this](const DesktopCoreState& state) { log << enumName(state.phase); });
        QObject::connect(&lifecycle, &DesktopCoreLifecycle::failure, &lifecycle,
                         [this](const DesktopCoreFailure& failure) { log << "failure " + failure.code(); });
    }

    // The body runs before any member is destroyed, so the close can still use the bridge, the
    // launcher and the clock while settle() drives it.
    ~Rig()
    {
        lifecycle.close();
        settle();
    }

    // Lets the bridge report Ready and the event loop take one turn.
    void settle()
    {
        // Advancing by 0 runs what is due now without using up any time limit. The events are
        // processed afterwards, so they include those that the timers queued.
        clock.advance(0);
        QCoreApplication::processEvents();
    }

    // A running core, with the log cleared.
    void runCore()
    {
        // Returns void because ASSERT_EQ needs that. Clearing the log at the end lets a test list
        // only the entries that follow the start, though the pid 100 and the first session id are
        // already used.
        const Future<> started = lifecycle.start();
        settle();
        ASSERT_EQ(outcome(started), "done");
        log.clear();
    }

    // The order of the members matters: the bridge takes the clock, the launcher takes the bridge
    // and the log, and the lifecycle takes them all. Destruction runs in reverse, so the lifecycle
    // goes before anything it refers to.
    ManualClock clock;
    FakeIpcBridge bridge{clock};
    QStringList log;
    FakeLauncher launcher{bridge, log};
    // The lifecycle gets a factory, not a transport, so it can make a new one after a failure.
    // Each one made here shares the same bridge, whose pipeNames therefore collects the openings
    // of all of them.
    DesktopCoreLifecycle lifecycle{[this] { return std::make_unique<IPCCoreTransport>(kPipe, bridge, clock); },
                                   launcher.resolver(), clock};
};

// Rig is a separate base so that tests use its members directly, while a table test can also
// create one Rig for each case.
class LifecycleTest : public ::testing::Test, public Rig {};

TEST_F(LifecycleTest, StartRunsTheCoreAndStopEndsIt)
{
    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(started), "done");
    ASSERT_TRUE(lifecycle.state().isRunning());
    // A copy, because the stop below changes the state that holds the session.
    const DesktopCoreSession session = *lifecycle.state().session;
    EXPECT_EQ(session.pid(), 100);
    EXPECT_EQ(session.sessionId, launcher.sessionIds.first());
    EXPECT_EQ(session.generation, 1);
    EXPECT_EQ(bridge.pipeNames, QStringList{kPipe});

    const Future<> stopped = lifecycle.stop();
    settle();
    EXPECT_EQ(outcome(stopped), "done");
    EXPECT_EQ(log, (QStringList{"starting", "launch 100", "running", "stopping", "stop 100", "idle"}));
    EXPECT_EQ(bridge.stops, 1) << "nothing serves the pipe (nor keeps its folder) while the core is stopped";

    // The next start serves it again.
    const Future<> again = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(again), "done");
    EXPECT_EQ(bridge.pipeNames, (QStringList{kPipe, kPipe}));
    EXPECT_EQ(log.last(), "running");
}

// No settle() between the two commands, so the stop arrives when "starting" is published but
// nothing is launched. The overtaken start counts as "done", not as a failure, and the state goes
// straight to "idle" without "stopping".
TEST_F(LifecycleTest, StartFollowedAtOnceByStopLaunchesNothing)
{
    const Future<> started = lifecycle.start();
    const Future<> stopped = lifecycle.stop();
    settle();
    EXPECT_EQ(outcome(started), "done");
    EXPECT_EQ(outcome(stopped), "done");
    EXPECT_EQ(launcher.launches, 0);
    EXPECT_EQ(log, (QStringList{"starting", "idle"}));
}

TEST_F(LifecycleTest, StartKeepsARunningCoreAndRestartReplacesIt)
{
    runCore();
    const Future<> again = lifecycle.start();
    // Checked without settle(): for a running core the command is already complete when start()
    // returns, and no state is published.
    EXPECT_EQ(outcome(again), "done");
    EXPECT_TRUE(log.isEmpty());

    const Future<> restarted = lifecycle.restart();
    settle();
    EXPECT_EQ(outcome(restarted), "done");
    // The old core is stopped completely before the new one is launched. The fake launcher numbers
    // its processes upwards, so 101 is the second launch.
    EXPECT_EQ(log, (QStringList{"stopping", "stop 100", "starting", "launch 101", "running"}));
    ASSERT_EQ(launcher.sessionIds.size(), 2);
    EXPECT_NE(launcher.sessionIds[0], launcher.sessionIds[1]);
    EXPECT_EQ(lifecycle.state().session->sessionId, launcher.sessionIds[1]);
}

TEST_F(LifecycleTest, ALeaseForAnotherSessionIsStoppedAndFailsTheStart)
{
    launcher.wrongSession = true;
    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(started), "session_mismatch");
    // The launcher did hand over a process, so it has to be stopped although the start fails, and
    // that happens before "failed" is published.
    EXPECT_EQ(log, (QStringList{"starting", "launch 100", "stop 100", "failed"}));
}

TEST_F(LifecycleTest, ACoreWithoutProcessIdIsStoppedAndFailsThePeerCheck)
{
    launcher.connectWithoutPid = true;
    const Future<> started = lifecycle.start();
    settle();
    const DesktopCoreFailure failure = failureOf(started);
    // Checks the whole text, since it is what a log would show. The phase in it is the one in
    // which the failure arose, "starting", not the "failed" state that follows, and revision 1
    // belongs to the first command.
    EXPECT_EQ(QString::fromUtf8(failure.what()),
              "DesktopCoreFailure(peer_pid_mismatch, DesktopCorePhase.starting, revision: 1, session: "
                  + launcher.sessionIds.first()
                  + ", owner: CoreProcessOwner.direct, pid: 100, generation: 1, cause: Expected Core PID 100, "
                    "connected null)");
    EXPECT_EQ(log, (QStringList{"starting", "launch 100", "stop 100", "failed"}));
}

TEST_F(LifecycleTest, StartFailuresCarryTheirCause)
{
    // arrange sets up the fakes before the start; act then moves the clock or releases the
    // launcher while the start is waiting.
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::function<void(Rig&)> act;
        const char* cause;
        QStringList log;
    };
    const Case cases[] = {
        {"the launcher needs 11 s",
         [](Rig& t) { t.launcher.hold = true; },
         [](Rig& t) {
             // 11 s go by while the launch is held, more than the 10 s that end the wait in the
             // next case. The process that then arrives too late is stopped, hence "stop 100".
             t.clock.advance(11'000);
             t.launcher.release();
         },
         "Core transport connection timed out",
         {"starting", "launch 100", "stop 100", "failed"}},
        {"the core never connects",
         [](Rig& t) { t.launcher.connectOnLaunch = false; },
         [](Rig& t) { t.clock.advance(10'000); },
         "Core transport connection timed out",
         {"starting", "launch 100", "stop 100", "failed"}},
        {"the pipe server is never ready",
         [](Rig& t) { t.bridge.autoReady = false; },
         [](Rig& t) { t.clock.advance(10'000); },
         "IPC server was not ready within 10 s",
         {"starting", "failed"}},
        {"the launcher fails",
         [](Rig& t) { t.launcher.failWith = "no such file"; },
         [](Rig&) {},
         "no such file",
         {"starting", "launch 100", "failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case, so that pids begin at 100 again and the log is empty. The log
        // is compared before its destructor closes the lifecycle, so "closed" does not appear in
        // the lists. A list without "launch 100" means the start never got past the pipe server,
        // and one without "stop 100" means there was no process to end.
        Rig t;
        c.arrange(t);
        const Future<> started = t.lifecycle.start();
        t.settle();
        c.act(t);
        t.settle();
        const DesktopCoreFailure failure = failureOf(started);
        EXPECT_EQ(failure.code(), "start_failed");
        EXPECT_EQ(failure.causeText(), c.cause);
        EXPECT_EQ(t.log, c.log);
    }
}

TEST_F(LifecycleTest, AStopThatCannotConfirmTheExitKeepsTheSessionUntilOneDoes)
{
    runCore();
    const CoreProcessStopResult unconfirmed{true, false};
    // Each stop uses up one entry. The first stop and the start below take these two, and the last
    // stop gets the launcher's ordinary answer, which confirms the exit.
    launcher.stopScript = {unconfirmed, unconfirmed};
    const Future<> stopped = lifecycle.stop();
    settle();
    EXPECT_EQ(outcome(stopped), "process_exit_unconfirmed");
    EXPECT_EQ(lifecycle.state().phase, DesktopCorePhase::failed);

    // The next start stops that core again first, and fails the same way while its exit stays unconfirmed.
    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(started), "process_exit_unconfirmed");

    const Future<> stoppedAgain = lifecycle.stop();
    settle();
    EXPECT_EQ(outcome(stoppedAgain), "done");
    // Neither "starting" nor "launch" appears: the start in the middle ends at its attempt to stop
    // the old core, so two cores never run side by side.
    EXPECT_EQ(log, (QStringList{"stopping", "stop 100", "failed", "stopping", "stop 100", "failed", "stopping",
                                "stop 100", "idle"}));
}

TEST_F(LifecycleTest, AnUnexpectedDisconnectIsReportedAndTheNextStartLaunchesANewCore)
{
    runCore();
    bridge.disconnectCore();
    settle();
    // The state changes first, then the failure is reported, and only then is the lost core
    // cleaned up. A listener to the failure therefore already sees the "failed" phase.
    EXPECT_EQ(log, (QStringList{"failed", "failure unexpected_disconnect", "stop 100"}));
    log.clear();

    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(started), "done");
    // No "stopping" comes first, because the clean-up has already confirmed that core 100 is gone.
    EXPECT_EQ(log, (QStringList{"starting", "launch 101", "running"}));
}

TEST_F(LifecycleTest, AnUnconfirmedCleanUpRefusesStartsUntilAStopConfirmsTheExit)
{
    runCore();
    // The single entry is used up by the clean-up after the disconnect, so the explicit stop
    // further down is confirmed.
    launcher.stopScript = {CoreProcessStopResult{true, false}};
    bridge.disconnectCore();
    settle();

    const Future<> refused = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(refused), "process_exit_unconfirmed");
    EXPECT_EQ(failureOf(refused).fields().phase, DesktopCorePhase::failed);

    const Future<> stopped = lifecycle.stop();
    // Given at once after the stop, yet neither is skipped: the stop has a core to end, and the
    // start waits for it. The log shows "idle" before "starting".
    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(stopped), "done");
    EXPECT_EQ(outcome(started), "done");
    EXPECT_EQ(log, (QStringList{"failed", "failure unexpected_disconnect", "stop 100", "failed", "stop 100", "idle",
                                "starting", "launch 101", "running"}));
}

TEST_F(LifecycleTest, ATransportFailureWhileRunningIsReportedWithItsCause)
{
    runCore();
    launcher.disconnectOnStop = false; // the failed transport stays failed
    QString cause;
    // The log of the Rig keeps only the code of a failure, so the cause is caught separately.
    QObject::connect(&lifecycle, &DesktopCoreLifecycle::failure, &lifecycle,
                     [&cause](const DesktopCoreFailure& failure) { cause = failure.causeText(); });
    bridge.frame(plugins::IpcFrameType::Error, "boom");
    settle();
    EXPECT_EQ(log, (QStringList{"failed", "failure transport_failed", "stop 100"}));
    EXPECT_EQ(cause, "IPC error: boom");

    // The failed transport is replaced for the next start.
    const Future<> started = lifecycle.start();
    settle();
    EXPECT_EQ(outcome(started), "done");
    EXPECT_EQ(bridge.pipeNames.size(), 2);
}

TEST_F(LifecycleTest, ASecondRestartWhileOneRunsCompletesWithIt)
{
    runCore();
    // Holds the restart at its launch, after the old core has been stopped, so that the second
    // restart meets one still under way.
    launcher.hold = true;
    const Future<> first = lifecycle.restart();
    settle();
    const Future<> second = lifecycle.restart();
    settle();
    EXPECT_EQ(outcome(first), "pending");
    launcher.release();
    settle();
    EXPECT_EQ(outcome(first), "done");
    EXPECT_EQ(outcome(second), "done");
    // One launch from runCore() and one shared by both restarts; a separate second restart would
    // make it 3.
    EXPECT_EQ(launcher.launches, 2);
}

TEST_F(LifecycleTest, ALifecycleDestroyedWhileItsTransportOpensIsNotTouchedWhenTheOpenEnds)
{
    // These locals hide the members of the Rig, so the lifecycle can be destroyed alone while its
    // clock and bridge live on. For the same reason settle() is of no use here, as it would
    // advance the other clock.
    ManualClock clock;
    FakeIpcBridge bridge{clock};
    bridge.autoReady = false;
    QStringList log;
    FakeLauncher launcher{bridge, log};
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        [&] { return std::make_unique<IPCCoreTransport>(kPipe, bridge, clock); }, launcher.resolver(), clock);
    const Future<> started = lifecycle->start();
    clock.advance(0);
    QCoreApplication::processEvents();
    lifecycle.reset();
    // The open's own time limit ends it after the lifecycle has gone.
    clock.advance(10'000);
    QCoreApplication::processEvents();
    // The command stays pending for good: the destroyed lifecycle does not complete it, and the
    // late end of the open does not either.
    EXPECT_FALSE(started.isReady());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(LifecycleTest, CloseIsSharedAndRefusesLaterTargets)
{
    runCore();
    bool streamsClosed = false;
    QObject::connect(&lifecycle, &DesktopCoreLifecycle::streamsClosed, &lifecycle, [&] { streamsClosed = true; });
    const Future<> closed = lifecycle.close();
    const Future<> again = lifecycle.close();
    settle();
    EXPECT_EQ(outcome(closed), "done");
    EXPECT_EQ(outcome(again), "done");
    EXPECT_TRUE(streamsClosed);
    // One stop of the bridge for two calls of close(), so the second call joined the first.
    EXPECT_EQ(bridge.stops, 1);

    const Future<> started = lifecycle.start();
    EXPECT_EQ(outcome(started), "lifecycle_closed");
    // The start in runCore() took revision 1 and the close revision 2. The second close and the
    // refused start add none.
    EXPECT_EQ(failureOf(started).fields().revision, 2);
    EXPECT_EQ(log, (QStringList{"stopping", "stop 100", "closed"}));
}

TEST_F(LifecycleTest, AStartThatFailsWhileACloseWaitsIsCompletedByTheClose)
{
    launcher.hold = true;
    launcher.failWith = "too late";
    const Future<> started = lifecycle.start();
    settle();
    const Future<> closed = lifecycle.close();
    launcher.release();
    settle();
    // The launch fails only after the close was requested, so its error is dropped and the start
    // ends as overtaken. The log has no "failed", and no "stop 100" because no process was handed
    // over.
    EXPECT_EQ(outcome(started), "done");
    EXPECT_EQ(outcome(closed), "done");
    EXPECT_EQ(log, (QStringList{"starting", "launch 100", "closed"}));
}

} // namespace
} // namespace korvel::core
