// The logs view's state: the ring followed at most once per 300 ms window on the manual clock, the level and text
// filters, following the end, and the export's messages over the real export action.

#include "actions_fixture.h"

#include "pages/home/logs_controller.h"

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;
using actions::testing::awaitTask;
using actions::testing::kWaitMs;

// Feeds log lines into the container's provider and moves a manual clock, so a throttle window
// closes exactly when a test says so. The controller copies the lines already there when it is
// built and afterwards publishes new ones through stateChanged at the end of a window. The export
// tests run on the actions fixture instead, whose shell plays the save dialog and records the
// messages.
Log line(LogLevel level, const QString& text)
{
    Log log;
    log.logLevel = level;
    log.payload = text;
    return log;
}

class LogsControllerTest : public ::testing::Test {
protected:
    void add(LogLevel level, const QString& text)
    {
        container.notifier(providers::logsProvider).addLog(line(level, text));
    }

    ManualClock clock;
    state::Container container;
    int frames = 0;
    // Runs the callback within the call, so the state is already updated when the clock's advance
    // returns; the counter tells how often the controller asked for a frame.
    LogsController::AfterFrame afterFrame = [this](std::function<void()> fn) {
        ++frames;
        fn();
    };
};

TEST_F(LogsControllerTest, ABurstWithinTheWindowIsOneUpdateHoldingEveryLine)
{
    // Present before the controller exists, so it is in the first state and causes no change
    // signal.
    add(LogLevel::info, QStringLiteral("before"));
    LogsController logs(container, clock, afterFrame);
    ASSERT_EQ(logs.state().logs.size(), 1);
    int changes = 0;
    QObject::connect(&logs, &LogsController::stateChanged, [&] { ++changes; });

    for (int i = 0; i < 20; ++i) {
        add(LogLevel::info, QStringLiteral("line %1").arg(i));
        clock.advance(10);
    }
    EXPECT_EQ(changes, 0);
    // The first line opens the window at 0 and the twenty steps of 10 ms reach 200, so the
    // remaining 100 ms close it at 300. The state then holds 1 + 20 = 21 lines.
    clock.advance(LogsController::kThrottleMs - 200);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(logs.state().logs.size(), 21);
    EXPECT_EQ(frames, 1);
    // A quiet window changes nothing.
    clock.advance(1000);
    EXPECT_EQ(changes, 1);
}

TEST_F(LogsControllerTest, LevelKeywordsAndSearch)
{
    add(LogLevel::error, QStringLiteral("disk full"));
    add(LogLevel::warning, QStringLiteral("slow answer"));
    add(LogLevel::info, QStringLiteral("warm up"));
    LogsController logs(container, clock, afterFrame);
    auto payloads = [&] {
        QStringList out;
        for (const Log& log : logs.shown()) {
            out.append(log.payload);
        }
        return out;
    };
    logs.setKeywords({QStringLiteral("error")});
    EXPECT_EQ(payloads(), QStringList{QStringLiteral("disk full")});
    // Keywords must all match, and a line has just one level, so this pair leaves nothing.
    logs.setKeywords({QStringLiteral("error"), QStringLiteral("info")});
    EXPECT_TRUE(payloads().isEmpty());
    logs.setKeywords({});
    // The level name matches as well as the text.
    logs.setQuery(QStringLiteral("warn"));
    EXPECT_EQ(payloads(), QStringList{QStringLiteral("slow answer")});
    // Case is ignored: "WAR" is found in the level name warning and in the text "warm up", whereas
    // "warn" above matched the level alone.
    logs.setQuery(QStringLiteral("WAR"));
    EXPECT_EQ(payloads(), (QStringList{QStringLiteral("slow answer"), QStringLiteral("warm up")}));
}

TEST_F(LogsControllerTest, FollowingTheEndIsToggledAndKeptAcrossUpdates)
{
    LogsController logs(container, clock, afterFrame);
    EXPECT_TRUE(logs.state().autoScrollToEnd);
    logs.setAutoScrollToEnd(false);
    add(LogLevel::info, QStringLiteral("x"));
    clock.advance(LogsController::kThrottleMs);
    EXPECT_FALSE(logs.state().autoScrollToEnd);
    EXPECT_EQ(logs.state().logs.size(), 1);
    logs.toggleAutoScrollToEnd();
    EXPECT_TRUE(logs.state().autoScrollToEnd);
}

TEST_F(LogsControllerTest, AWindowOpenWhenThePageGoesEndsWithoutEffect)
{
    auto logs = std::make_unique<LogsController>(container, clock, afterFrame);
    add(LogLevel::info, QStringLiteral("x"));
    // Destroys the controller while its window is still open; the clock then passes the window's
    // end, and no frame may be requested for the destroyed object.
    logs.reset();
    clock.advance(LogsController::kThrottleMs);
    EXPECT_EQ(frames, 0);
}

class LogsExportTest : public ActionsFixture {};

TEST_F(LogsExportTest, ASavedFileIsConfirmedAndACancelledDialogSaysNothing)
{
    container->notifier(providers::logsProvider).addLog(line(LogLevel::info, QStringLiteral("hello")));
    // No path stands for a cancelled dialog. The text is offered before the answer is known, so it
    // is recorded even then.
    shell.saveTo = std::nullopt;
    awaitTask(LogsController::exportLogs(*actions), kWaitMs);
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_TRUE(shell.offeredText.contains(QStringLiteral("hello")));

    shell.saveTo = dir.filePath("saved.log");
    awaitTask(LogsController::exportLogs(*actions), kWaitMs);
    EXPECT_EQ(shell.messages, QStringList{l10n::AppLocalizations::current()->exportSuccess()});
}

} // namespace
} // namespace korvel::home
