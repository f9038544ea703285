/*
 * Shows that ManualClock runs timers only as a test advances it, and that OwnedClock passes on
 * another clock's time while tying callbacks to its own life. Timers are held through handles, and
 * dropping a handle gives its timer up.
 */
#include "async/clock.h"
#include "async/owned_clock.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace korvel {
namespace {

TEST(ManualClock, FiresTimersInTimeOrderAtTheirOwnMoment)
{
    ManualClock clock;
    QList<std::pair<int, qint64>> fired;
    auto a = clock.schedule(300, [&] { fired.append({1, clock.nowMs()}); });
    auto b = clock.schedule(100, [&] { fired.append({2, clock.nowMs()}); });
    auto c = clock.every(150, [&] { fired.append({3, clock.nowMs()}); });
    // Callbacks see the moment their timer was due, not 320, and at 300 the one scheduled first
    // runs first. The repeating timer's next turn, at 450, is lost with the reset below.
    clock.advance(320);
    EXPECT_EQ(fired, (QList<std::pair<int, qint64>>{{2, 100}, {3, 150}, {1, 300}, {3, 300}}));
    c.reset();
    clock.advance(1000);
    EXPECT_EQ(fired.size(), 4);
    EXPECT_EQ(clock.nowMs(), 1320);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(OwnedClock, ReadsItsBasesTimeAndItsTimersCallBackOnlyWhileItLives)
{
    ManualClock base(500);
    int once = 0;
    int repeated = 0;
    std::unique_ptr<TimerHandle> single;
    std::unique_ptr<TimerHandle> every;
    {
        OwnedClock owned(base);
        EXPECT_EQ(owned.nowMs(), 500);
        EXPECT_EQ(owned.now(), base.now());
        every = owned.every(100, [&] { ++repeated; });
        auto early = owned.schedule(50, [&] { ++once; });
        single = owned.schedule(300, [&] { ++once; });
        // Moves the base to 650: early was due at 550 and the repeating timer at 600, while single
        // waits until 800.
        base.advance(150);
        EXPECT_EQ(once, 1);
        EXPECT_EQ(repeated, 1);
    }
    // The handles outlive the clock, as those a pending coroutine keeps do; the base still runs their timers.
    base.advance(1000);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 1);
    single.reset();
    every.reset();
    EXPECT_EQ(base.pendingTimers(), 0);
}

TEST(ManualClock, CancelledTimersNeverFire)
{
    ManualClock clock;
    int count = 0;
    auto h = clock.schedule(10, [&] { ++count; });
    h->cancel();
    clock.advance(100);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(h->isActive());
}

QCoro::Task<> sleepThenSet(Clock& clock, bool& done)
{
    co_await clock.sleep(1000);
    done = true;
}

TEST(ManualClock, SleepResumesACoroutine)
{
    ManualClock clock;
    bool done = false;
    // The coroutine runs up to its sleep within this call, so the 1000 ms count from here.
    auto task = sleepThenSet(clock, done);
    clock.advance(999);
    EXPECT_FALSE(done);
    clock.advance(1);
    EXPECT_TRUE(done);
}

} // namespace
} // namespace korvel
