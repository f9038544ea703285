/*
 * Tests a page poller against a manual clock, so pauses and step lengths pass only when a test
 * calls advance. The first poll waits for the event loop instead, which is why the tests begin
 * with waitUntil while the clock still reads 0. The fixture's step records when it started and, at
 * its end, whether its result was still wanted; the tests compare these records after hiding the
 * page, losing the foreground, a failure or deletion.
 */
#include "widgets/active_poll.h"
#include "widgets/page_scope.h"

#include "support/event_wait.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvel::widgets {
namespace {

using korvel::testing::settle;
using korvel::testing::waitUntil;

// A page with a poller whose steps take stepMs of the manual clock (0: done at once) and may fail.
class ActivePollTest : public ::testing::Test {
protected:
    void makePoller(QWidget* page, qint64 stepMs = 0)
    {
        poller = new ActivePollingMixin(
            page,
            [this, stepMs](std::function<bool()> stillCurrent) -> QCoro::Task<> {
                starts.push_back(clock.nowMs());
                if (stepMs > 0) {
                    co_await clock.sleep(stepMs);
                }
                // Asked only after the sleep, because the page may have been hidden or deleted in
                // the meantime. The answer is recorded in place of applying a result.
                applied.push_back(stillCurrent());
                if (failNext) {
                    // Reset before throwing, so just one step fails and the retry succeeds.
                    failNext = false;
                    throw std::runtime_error("step failed");
                }
            },
            QStringLiteral("ConnectionsView"), clock);
        // Polling needs an active application, which a test run cannot count on having.
        if (!poller->applicationActive()) {
            poller->setApplicationActive(true);
        }
    }

    ManualClock clock;
    ActivePollingMixin* poller = nullptr;
    std::vector<qint64> starts;
    std::vector<bool> applied;
    bool failNext = false;
};

TEST_F(ActivePollTest, OutsideAnyScopePollsAfterTheFirstFrameThenOneSecondAfterEachStep)
{
    QWidget page;
    EXPECT_TRUE(PageActivityScope::isActiveOf(&page));
    makePoller(&page);
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));
    // The pause is exactly one second: nothing happens at 999 ms, and the next step starts at
    // 1000.
    clock.advance(999);
    EXPECT_EQ(starts.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(starts, (std::vector<qint64>{0, 1000}));
}

TEST_F(ActivePollTest, ASlowStepPacesPollsByItsLengthPlusTheSecond)
{
    QWidget page;
    makePoller(&page, 3000);
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));
    for (int i = 0; i < 8; ++i) {
        clock.advance(1000);
    }
    // The first step runs from 0 to 3000 and the pause lasts until 4000. The second ends at 7000,
    // so the third starts at 8000.
    EXPECT_EQ(starts, (std::vector<qint64>{0, 4000, 8000}));
}

TEST_F(ActivePollTest, AFailingStepIsRetriedAfterTheSecond)
{
    QWidget page;
    failNext = true;
    makePoller(&page);
    // The start is recorded before the step throws, so the failed attempt counts as the first
    // entry.
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));
    clock.advance(1000);
    EXPECT_EQ(starts, (std::vector<qint64>{0, 1000}));
}

TEST_F(ActivePollTest, LeavingThePageStopsAtOnceAndComingBackPollsImmediately)
{
    QWidget home;
    auto* page = new QWidget(&home);
    auto* scope = new PageActivityScope(&home, true);
    makePoller(page, 500);
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));

    scope->setActive(false); // a step is in flight
    EXPECT_FALSE(poller->isPolling());
    // The step sleeping since 0 wakes at 500, finds itself outdated and must not schedule another
    // pause.
    clock.advance(5000);
    EXPECT_EQ(starts.size(), 1u) << "no poll while the page is hidden";
    EXPECT_EQ(applied, std::vector<bool>{false}) << "the step in flight drops its result";

    scope->setActive(true);
    EXPECT_EQ(starts, (std::vector<qint64>{0, 5000})) << "back on the page: a poll at once, not after 1 s";
}

TEST_F(ActivePollTest, LosingTheForegroundStopsAndResumingRestarts)
{
    QWidget page;
    makePoller(&page);
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));
    poller->setApplicationActive(false);
    // The step takes no time here, so the one timer that could be waiting is the pause of a
    // second.
    EXPECT_EQ(clock.pendingTimers(), 0) << "the pending pause is cancelled";
    clock.advance(3000);
    EXPECT_EQ(starts.size(), 1u);
    poller->setApplicationActive(true);
    EXPECT_EQ(starts, (std::vector<qint64>{0, 3000}));
}

TEST_F(ActivePollTest, AStepThatEndsAfterThePageIsGoneTouchesNothing)
{
    auto* page = new QWidget;
    makePoller(page, 500);
    ASSERT_TRUE(waitUntil([&] { return starts.size() == 1; }));
    // The step is still asleep on the clock, which outlives the page. When it resumes,
    // stillCurrent has to answer false although the page is gone.
    delete page;
    clock.advance(500);
    settle(20);
    EXPECT_EQ(applied, std::vector<bool>{false});
    // No timer may remain, since a pause scheduled now would lead to a poll for a deleted page.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace korvel::widgets
