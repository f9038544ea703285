/*
 * Checks two ways of limiting how often a function runs, both keyed by a tag so that different
 * tags do not disturb one another. The debouncer restarts its wait on a repeated call and runs the
 * last function, whereas the throttler lets the first call fix the window and drops calls made
 * inside it. Time comes from a manual clock that moves when advance() is called, so the expected
 * moments are exact and nothing sleeps.
 */
#include "util/debouncer.h"
#include "util/throttler.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// What ran, with the clock's time: "name@ms".
class Runs {
public:
    explicit Runs(ManualClock& clock) : _clock(clock) {}
    std::function<void()> make(const QString& name)
    {
        // The clock is read when the function runs, so the entry shows the firing time and not the
        // time of the call. The function refers back to this object, which must still exist when
        // it fires.
        return [this, name] { log.append(name + u'@' + QString::number(_clock.nowMs())); };
    }
    QStringList log;

private:
    ManualClock& _clock;
};

TEST(Debouncer, OnlyTheLastCallRunsAfterTheQuietPeriod)
{
    ManualClock clock;
    Debouncer debouncer(clock);
    Runs runs(clock);
    debouncer.call(FunctionTag::updateConfig, runs.make(QStringLiteral("a")));
    clock.advance(100);
    debouncer.call(FunctionTag::updateConfig, runs.make(QStringLiteral("b")));
    clock.advance(100);
    debouncer.call(FunctionTag::updateConfig, runs.make(QStringLiteral("c")));
    debouncer.call(FunctionTag::checkIp, runs.make(QStringLiteral("ip")), 300);
    // The last call for updateConfig came at 200 and fires at 800, so the default wait is 600 ms.
    // The other tag, also called at 200 but with 300 ms, fires first at 500.
    clock.advance(2000);
    EXPECT_EQ(runs.log, (QStringList{QStringLiteral("ip@500"), QStringLiteral("c@800")}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Debouncer, CancelAndRestartFromInside)
{
    ManualClock clock;
    Debouncer debouncer(clock);
    Runs runs(clock);
    debouncer.cancel(FunctionTag::applyProfile); // nothing pending: no effect
    debouncer.call(FunctionTag::applyProfile, runs.make(QStringLiteral("cancelled")));
    debouncer.cancel(FunctionTag::applyProfile);
    clock.advance(1000);
    EXPECT_TRUE(runs.log.isEmpty());

    // The entry is gone before the function runs, so a call from inside starts a fresh wait.
    int rounds = 0;
    // The clock stands at 1000 here. Rounds one and two each schedule another wait of 100 ms and
    // round three does not, which gives 1100, 1200 and 1300 and leaves no timer. The lambda calls
    // itself by name, so it needs a declared std::function type.
    std::function<void()> again = [&] {
        if (++rounds < 3) {
            debouncer.call(QStringLiteral("again"), again, 100);
        }
        runs.make(QStringLiteral("r"))();
    };
    debouncer.call(QStringLiteral("again"), again, 100);
    clock.advance(1000);
    EXPECT_EQ(runs.log, (QStringList{QStringLiteral("r@1100"), QStringLiteral("r@1200"), QStringLiteral("r@1300")}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(Throttler, TrailingWindowDoesNotSlide)
{
    ManualClock clock;
    Throttler throttler(clock);
    Runs runs(clock);
    // The result tells whether the call was dropped: false means accepted. This window runs from 0
    // to 300, and the dropped call at 200 does not extend it, so the call at 350 opens a new one
    // that ends at 650.
    EXPECT_FALSE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("first")), 300));
    clock.advance(200);
    EXPECT_TRUE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("dropped")), 300));
    clock.advance(150); // 350 ms
    EXPECT_FALSE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("next")), 300));
    EXPECT_FALSE(throttler.call(FunctionTag::renderPause, runs.make(QStringLiteral("other")), 300));
    clock.advance(1000);
    EXPECT_EQ(runs.log,
              (QStringList{QStringLiteral("first@300"), QStringLiteral("next@650"), QStringLiteral("other@650")}));
}

TEST(Throttler, CancelDiscardsAndReopens)
{
    ManualClock clock;
    Throttler throttler(clock);
    Runs runs(clock);
    throttler.call(FunctionTag::renderPause, runs.make(QStringLiteral("discarded")), 5000);
    clock.advance(100);
    // Cancelling at 100 also ends the window that would have lasted until 5000. The next call is
    // therefore accepted and due at 100 + 5000 = 5100.
    throttler.cancel(FunctionTag::renderPause);
    EXPECT_FALSE(throttler.call(FunctionTag::renderPause, runs.make(QStringLiteral("kept")), 5000));
    clock.advance(10000);
    EXPECT_EQ(runs.log, QStringList{QStringLiteral("kept@5100")});
}

TEST(Throttler, LeadingFormRunsAtOnceAndBlocksTheWindow)
{
    ManualClock clock;
    Throttler throttler(clock);
    Runs runs(clock);
    EXPECT_FALSE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("now")), 300, true));
    EXPECT_TRUE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("dropped")), 300, true));
    clock.advance(300);
    // The window opened at 0 is already over at exactly 300, so this call runs at once. The
    // dropped one is not made up for later.
    EXPECT_FALSE(throttler.call(FunctionTag::logs, runs.make(QStringLiteral("later")), 300, true));
    EXPECT_EQ(runs.log, (QStringList{QStringLiteral("now@0"), QStringLiteral("later@300")}));
}

} // namespace
} // namespace korvel
