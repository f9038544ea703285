/*
 * Replays long presses and taps against a clock moved by hand and counts how often the detector's
 * callback runs. One test takes its gestures from a table of timed steps; the other stops one
 * millisecond before the arming limit and then reaches it. Each gesture gets its own clock and
 * detector, so nothing carries over between them.
 */
#include "pages/settings/developer_mode_detector.h"

#include <gtest/gtest.h>

namespace korvel::settings {
namespace {

// A step of the gesture: wait ms, then act.
struct Step {
    qint64 waitMs;
    enum { longPress, tap } action;
};

struct Scenario {
    const char* name;
    QList<Step> steps;
    // How often the callback must run over all the steps, so a gesture done twice expects 2.
    int enabled;
};

QList<Step> taps(int count, qint64 gap)
{
    QList<Step> steps;
    for (int i = 0; i < count; ++i) {
        steps << Step{gap, Step::tap};
    }
    return steps;
}

TEST(DeveloperModeDetector, ALongPressThenSixQuickTaps)
{
    // With taps 900 ms apart the fourth comes at 3600 ms and the fifth at 4500 ms, past the 4 s
    // limit. Nine taps split by a second long press enable nothing, because only the five after it
    // count.
    const QList<Scenario> scenarios{
        {"six taps without a long press", taps(6, 100), 0},
        {"long press then six quick taps", QList<Step>{{0, Step::longPress}} + taps(6, 300), 1},
        {"a pause longer than 1.3 s disarms",
         QList<Step>{{0, Step::longPress}} + taps(5, 200) + QList<Step>{{1400, Step::tap}}, 0},
        {"taps 0.9 s apart reach only four before 4 s", QList<Step>{{0, Step::longPress}} + taps(6, 900), 0},
        {"a second long press starts again",
         QList<Step>{{0, Step::longPress}} + taps(4, 100) + QList<Step>{{100, Step::longPress}} + taps(5, 100), 0},
        {"and six after it enable",
         QList<Step>{{0, Step::longPress}} + taps(4, 100) + QList<Step>{{100, Step::longPress}} + taps(6, 100), 1},
        {"twice in a row",
         QList<Step>{{0, Step::longPress}} + taps(6, 100) + QList<Step>{{0, Step::longPress}} + taps(6, 100), 2},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ManualClock clock;
        int enabled = 0;
        DeveloperModeDetector detector(clock, [&] { ++enabled; });
        for (const Step& step : s.steps) {
            // Time moves before the action, so a step's wait is the gap since the step before it.
            clock.advance(step.waitMs);
            if (step.action == Step::longPress) {
                detector.longPress();
            } else {
                detector.tap();
            }
        }
        EXPECT_EQ(enabled, s.enabled);
    }
}

TEST(DeveloperModeDetector, TheArmTimerEndsThePhase)
{
    ManualClock clock;
    int enabled = 0;
    DeveloperModeDetector detector(clock, [&] { ++enabled; });
    detector.longPress();
    EXPECT_TRUE(detector.armed());
    clock.advance(3999);
    EXPECT_TRUE(detector.armed());
    clock.advance(1);
    EXPECT_FALSE(detector.armed());
    // A tap after the phase has ended is not counted, so it cannot start a new run without a long
    // press.
    detector.tap();
    EXPECT_EQ(detector.tapCount(), 0);
}

} // namespace
} // namespace korvel::settings
