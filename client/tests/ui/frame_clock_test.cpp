/*
 * Checks that widgets in one window share a single frame clock, that another window gets a
 * different one, and that the clock ticks from the first subscription until the last subscriber
 * has unsubscribed or been destroyed.
 */
#include "ui/frame_clock.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::ui {
namespace {

TEST(FrameClockTest, OneClockPerWindowTicksWhileAnyAnimationIsIn)
{
    QWidget window;
    auto* aura = new QWidget(&window);
    auto* marquee = new QWidget(&window);
    FrameClock* clock = FrameClock::of(aura);
    EXPECT_EQ(FrameClock::of(marquee), clock);
    EXPECT_EQ(FrameClock::of(&window), clock);
    QWidget other;
    EXPECT_NE(FrameClock::of(&other), clock);

    EXPECT_FALSE(clock->isTicking());
    clock->subscribe(aura);
    clock->subscribe(marquee);
    // A repeated subscription must not outlast its widget: the one deletion below has to clear it.
    clock->subscribe(marquee);
    EXPECT_TRUE(clock->isTicking());
    clock->unsubscribe(aura);
    EXPECT_TRUE(clock->isTicking());
    // The last one gone, destroyed rather than unsubscribed, the window wakes for nothing.
    delete marquee;
    EXPECT_FALSE(clock->isTicking());
    EXPECT_EQ(clock->interval(), FrameClock::kIntervalMs);
}

} // namespace
} // namespace korvel::ui
