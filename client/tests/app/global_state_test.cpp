/*
 * Exercises GlobalState on a manual clock with a recording dialog service: its two update timers,
 * its messages and guarded runs, the User-Agent texts and the log sink. Test tasks log their name
 * and the clock's time, so the timer tests can compare exact moments without real waiting. The
 * final test covers AppController, which forwards calls to a set of targets and reads the same
 * container.
 */
#include "app/global_state.h"

#include "app/app_controller.h"
#include "app/recording_dialogs.h"
#include "util/user_agent.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"
#include "support/event_wait.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using korvel::testing::awaitTask;

class GlobalStateTest : public ::testing::Test {
protected:
    GlobalStateTest() : globalState(clock)
    {
        korvel::l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        // The container's clock provider is pointed at the fixture's clock, so provider timers and
        // update timers move together.
        globalState.initContainer(AppState{}, Config{}, {providers::clockProvider.overrideWithValue(&clock)});
        globalState.setDialogService(&dialogs);
    }

    // A task that logs its name each time it runs.
    GlobalState::UpdateTask task(const QString& name)
    {
        // This lambda is itself a coroutine that reads its captures. That works because it runs
        // through without suspending; one that read them after a wait would need the lambda object
        // to be still alive.
        return [this, name]() -> QCoro::Task<> {
            runs << QStringLiteral("%1@%2").arg(name).arg(clock.nowMs());
            co_return;
        };
    }

    // The clock and the dialogs are declared before globalState, which holds on to both, so they
    // are destroyed after it.
    ManualClock clock;
    RecordingDialogs dialogs;
    GlobalState globalState;
    QStringList runs;
};

// ---- update timers ------------------------------------------------------------------------------------------

TEST_F(GlobalStateTest, FastAndSlowTasksRunAtOnceThenEachPeriod)
{
    // The first task goes on the fast timer (1000 ms), the second on the slow one (2000 ms). Over
    // 4000 ms that makes five fast runs and three slow ones, counting the run at the start.
    awaitTask(globalState.handleStart({task("runTime"), task("traffic")}));
    clock.advance(4000);
    // Ticks due at the same moment come in no set order.
    QStringList expected{"runTime@0",    "traffic@0",    "runTime@1000", "runTime@2000",
                         "traffic@2000", "runTime@3000", "runTime@4000", "traffic@4000"};
    runs.sort();
    expected.sort();
    EXPECT_EQ(runs, expected);
}

TEST_F(GlobalStateTest, OneTaskRunsOnlyTheFastTimer)
{
    awaitTask(globalState.handleStart({task("runTime")}));
    clock.advance(2000);
    EXPECT_EQ(runs, QStringList({"runTime@0", "runTime@1000", "runTime@2000"}));
}

TEST_F(GlobalStateTest, LowPowerSwitchRestartsBothTimersWithTheOtherPeriod)
{
    awaitTask(globalState.handleStart({task("fast"), task("slow")}));
    runs.clear();
    // The switch runs both tasks at once and then puts both on a period of 5000 ms.
    globalState.setLowPowerUpdateMode(true);
    clock.advance(5000);
    EXPECT_EQ(runs, QStringList({"fast@0", "slow@0", "fast@5000", "slow@5000"}));

    runs.clear();
    globalState.setLowPowerUpdateMode(true); // unchanged: nothing restarts
    EXPECT_TRUE(runs.isEmpty());
    // The clock stands at 5000, so the restart runs both tasks there. The fast one follows at
    // 6000, and the slow one is not due before 7000.
    globalState.setLowPowerUpdateMode(false);
    clock.advance(1000);
    EXPECT_EQ(runs, QStringList({"fast@5000", "slow@5000", "fast@6000"}));
}

TEST_F(GlobalStateTest, SlowTickDuringALongRunIsSkipped)
{
    int slowRuns = 0;
    GlobalState::UpdateTask slow = [this, &slowRuns]() -> QCoro::Task<> {
        ++slowRuns;
        co_await clock.sleep(4500);
    };
    // Not awaited yet: handleStart waits for the first slow run, which sleeps on the manual clock
    // and can end only when the test advances it.
    QCoro::Task<> starting = globalState.handleStart({task("fast"), slow});
    clock.advance(4500); // the first slow run ends; the slow timer starts now
    awaitTask(std::move(starting));
    clock.advance(2000); // second run starts and takes 4.5 s
    clock.advance(4000); // the ticks at +4000 and +6000 find it running
    EXPECT_EQ(slowRuns, 2);
    // The second run lasts from 6500 to 11000, so the ticks at 8500 and 10500 are passed over
    // rather than queued. The tick at 12500 is the first to find the task idle and starts the
    // third run.
    clock.advance(2000);
    EXPECT_EQ(slowRuns, 3);
    // The third run still sleeps on the clock: stop the ticks and let it end, so no frame outlives the test.
    awaitTask(globalState.handleStop());
    // The third run began at 12500 and wakes at 17000, exactly where this advance ends.
    clock.advance(4500);
}

TEST_F(GlobalStateTest, StopForgetsTimersAndTasks)
{
    awaitTask(globalState.handleStart({task("fast"), task("slow")}));
    awaitTask(globalState.handleStop());
    runs.clear();
    clock.advance(10000);
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_FALSE(globalState.runStartTime());
    // handleStop dropped the task list as well as the timers, so resuming has nothing to run.
    awaitTask(globalState.resumeUpdateTasks()); // nothing to resume
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(GlobalStateTest, SecondStartKeepsTheRunStartTime)
{
    awaitTask(globalState.handleStart({task("fast")}));
    // Copied before the second start, so the comparison is with the old value and not with
    // whatever the state holds later.
    const QDateTime started = *globalState.runStartTime();
    clock.advance(3000);
    awaitTask(globalState.handleStart({task("fast")}));
    EXPECT_EQ(*globalState.runStartTime(), started);
}

TEST_F(GlobalStateTest, FailingTaskReachesTheCallerAndAllowsARetry)
{
    int calls = 0;
    GlobalState::UpdateTask flaky = [&calls]() -> QCoro::Task<> {
        if (++calls == 1) {
            throw StateError(QStringLiteral("core away"));
        }
        co_return;
    };
    // The first run happens inside handleStart, so its error comes out of that call.
    EXPECT_THROW(awaitTask(globalState.handleStart({flaky})), StateError);
    clock.advance(1000);
    EXPECT_EQ(calls, 1); // no timer after the failure
    // No tasks are passed here: the list given to the failed start is still held. Call two comes
    // from this restart, and call three from the tick 1000 ms later.
    awaitTask(globalState.startUpdateTasks());
    clock.advance(1000);
    EXPECT_EQ(calls, 3);
}

// ---- messages and guarded runs ------------------------------------------------------------------------------

TEST_F(GlobalStateTest, NotifierTextsThatShowNothing)
{
    globalState.showNotifier(QString());
    // This text and the next name getconfig in different letter case, and neither is shown.
    globalState.showNotifier(QStringLiteral("Apply failed: GetConfig Returned Empty Config"));
    globalState.showNotifier(QStringLiteral("getconfig has no proxies"));
    // A message sent while there is no root is dropped, not kept: it does not turn up once the
    // root is back.
    dialogs.root = false;
    globalState.showNotifier(QStringLiteral("before the window"));
    dialogs.root = true;
    globalState.showNotifier(QStringLiteral("shown"));
    EXPECT_EQ(dialogs.notifiers, QStringList({"shown"}));
}

QCoro::Task<int> failing()
{
    throw StateError(QStringLiteral("broken"));
    // Never reached, but it makes this a coroutine, so the error travels in the task to safeRun.
    co_return 0;
}

TEST_F(GlobalStateTest, SafeRunShowsAFailureAsTransientMessage)
{
    int ends = 0;
    SafeRunOptions options;
    options.onEnd = [&ends] { ++ends; };
    // A failure becomes an empty result plus a message with the error's text. onEnd runs on
    // failure and on success alike, which takes ends to one here and to two after the working
    // task.
    const std::optional<int> result = awaitTask(globalState.safeRun<int>(failing, options));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(dialogs.notifiers, QStringList({"broken"}));
    EXPECT_EQ(ends, 1);

    std::function<QCoro::Task<int>()> working = []() -> QCoro::Task<int> { co_return 7; };
    EXPECT_EQ(awaitTask(globalState.safeRun<int>(working, options)), 7);
    EXPECT_EQ(ends, 2);
}

TEST_F(GlobalStateTest, LoadingRunShowsADialogAndSwitchesItsIndicatorOff)
{
    const auto loading = [this] {
        // Reads the provider anew on each call, so it gives the state at that moment both inside
        // the task and after it.
        return globalState.container().read(providers::loadingProvider(LoadingTag::proxies));
    };
    std::function<QCoro::Task<void>()> task = [this, &loading]() -> QCoro::Task<void> {
        // The indicator is already on when the task begins, not only once it first waits.
        EXPECT_TRUE(loading());
        throw StateError(QStringLiteral("apply failed"));
        co_return;
    };
    EXPECT_FALSE(awaitTask(globalState.loadingRun<void>(task, LoadingTag::proxies)));
    // Unlike safeRun with the options above, the failure opens a dialog titled with the localized
    // tip text, and the notifier stays unused.
    EXPECT_EQ(dialogs.dialogs, QStringList({korvel::l10n::currentAppLocalizations().tip()}));
    EXPECT_TRUE(dialogs.notifiers.isEmpty());
    clock.advance(1000); // the indicator's minimum time
    EXPECT_FALSE(loading());
}

TEST_F(GlobalStateTest, ShowMessageAnswers)
{
    // Three outcomes stay apart: confirmed is true, cancelled is false, and a dialog closed
    // without an answer gives an empty value.
    for (auto [code, expected] : {std::pair{std::optional<int>(QDialog::Accepted), std::optional<bool>(true)},
                                  std::pair{std::optional<int>(kCancelCode), std::optional<bool>(false)},
                                  std::pair{std::optional<int>(), std::optional<bool>()}}) {
        dialogs.answer = code;
        EXPECT_EQ(awaitTask(globalState.showMessage(QStringLiteral("Sure?"), QStringLiteral("Title"))), expected);
    }
    EXPECT_EQ(dialogs.dialogs.last(), "Title");
}

// ---- User-Agent, log sink, facade ---------------------------------------------------------------------------

TEST_F(GlobalStateTest, UserAgentTexts)
{
    globalState.setPackageInfo(PackageInfo{QStringLiteral("Korvel"), QStringLiteral("1.2.3"), QStringLiteral("7")});
    // With no text of its own in the config, the User-Agent is resolved from the package version.
    EXPECT_EQ(globalState.ua(), resolveSubscriptionUserAgent(QStringLiteral("1.2.3"), std::nullopt));
    globalState.container().notifier(providers::patchClashConfigProvider).update([](ClashConfig c) {
        // The spaces around the text are deliberate: ua() returns it trimmed, as "my-agent/1".
        c.globalUa = QStringLiteral("  my-agent/1 ");
        return c;
    });
    EXPECT_EQ(globalState.ua(), "my-agent/1");

    EXPECT_TRUE(globalState.browserUserAgent().startsWith(QLatin1String("Mozilla/5.0")));
    EXPECT_TRUE(globalState.browserUserAgent().endsWith(QLatin1String("Vantorix")));
    globalState.setExtraUserAgentTag(QStringLiteral("tv"));
    // The extra tag is added at the end after a space, and the rest of the text stays in place.
    EXPECT_TRUE(globalState.browserUserAgent().endsWith(QLatin1String("Vantorix tv")));
}

TEST_F(GlobalStateTest, OwnLogLinesReachTheInAppLogOnceAttached)
{
    globalState.installLogSink();
    // The sink is installed but not attached yet, so this line is dropped and not delivered later;
    // the log ends with one entry.
    CommonPrint::log(QStringLiteral("before attach"));
    globalState.setAttached();
    CommonPrint::log(QStringLiteral("after attach"));
    // The line may reach the provider some time after the log call, so the test waits until the
    // list is no longer empty.
    ASSERT_TRUE(korvel::testing::waitUntil(
        [this] { return !globalState.container().read(providers::logsProvider).isEmpty(); }));
    const FixedList<Log> logs = globalState.container().read(providers::logsProvider);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].payload, "[APP] after attach");
}

// Writes every forwarded call into one list, so a test can check the order as well as the calls
// themselves.
class RecordingTargets : public AppControllerTargets {
public:
    QCoro::Task<> handleExit() override
    {
        calls << "handleExit";
        co_return;
    }
    void updateAutoLaunch() override { calls << "updateAutoLaunch"; }
    void updateSystemProxy() override { calls << "updateSystemProxy"; }
    void updateTun() override { calls << "updateTun"; }
    QCoro::Task<> updateTray() override
    {
        calls << "updateTray";
        co_return;
    }
    void toPage(PageLabel page) override { calls << enumToString(page); }

    QStringList calls;
};

TEST_F(GlobalStateTest, ControllerForwards)
{
    AppController controller(globalState);
    // Without targets a forwarded call throws instead of being silently lost.
    EXPECT_THROW(controller.updateTun(), StateError);

    RecordingTargets targets;
    controller.setTargets(&targets);
    awaitTask(controller.handleExit());
    controller.updateAutoLaunch();
    controller.updateSystemProxy();
    controller.updateTun();
    awaitTask(controller.updateTray());
    // Called without an argument, it goes to the plans page, as the last entry of the list shows.
    controller.toPage();
    EXPECT_EQ(targets.calls, QStringList({"handleExit", "updateAutoLaunch", "updateSystemProxy", "updateTun",
                                          "updateTray", "PageLabel.plans"}));

    // A view 500 wide counts as mobile; the controller reads this from the container, not from its
    // targets.
    globalState.container().notifier(providers::viewSizeProvider).setState(Size{500, 400});
    EXPECT_TRUE(controller.isMobile());
    // Goes straight to the container's log, so the entry is there at once even though setAttached
    // was not called in this test.
    controller.addLog(Log::app(QStringLiteral("from the tray")));
    EXPECT_EQ(globalState.container().read(providers::logsProvider).size(), 1);
}

} // namespace
} // namespace korvel::app
