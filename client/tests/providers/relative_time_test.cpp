/*
 * Checks with a manual clock that a watched current time updates once per tick, and that its timer
 * lives only as long as something watches it.
 */
#include "providers/relative_time.h"

#include "providers/services.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::providers {
namespace {

class RelativeTimeNowTest : public ::testing::Test {
protected:
    // Declared before the container, which holds a pointer to it: members are destroyed in reverse
    // order, so the clock outlives its user.
    ManualClock clock;
    state::Container container{{clockProvider.overrideWithValue(&clock)}};
};

TEST_F(RelativeTimeNowTest, WatchersSeeTheClocksTimeEachTickAndTheTimerStopsWithTheLastWatcher)
{
    // A baseline, so only the timer added by watching is counted.
    const int before = clock.pendingTimers();
    auto owner = std::make_unique<QObject>();
    QList<QDateTime> seen;
    container.value(relativeTimeNowProvider, owner.get(), [&](const QDateTime& now) { seen.append(now); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.last(), clock.now());
    EXPECT_EQ(clock.pendingTimers(), before + 1);

    clock.advance(RelativeTimeNow::kTickMs - 1);
    EXPECT_EQ(seen.size(), 1);
    clock.advance(1);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last(), clock.now());
    // With the 2 values seen so far, 63 more ticks make 65.
    clock.advance(63 * RelativeTimeNow::kTickMs);
    EXPECT_EQ(seen.size(), 65);
    EXPECT_EQ(seen.last(), clock.now());

    owner.reset();
    // Lets pending events run before the timers are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingTimers(), before);
}

} // namespace
} // namespace korvel::providers
