/*
 * Tests when Render stops and restarts frames. A pause request goes through a Throttler on a
 * ManualClock and takes effect five seconds later, unless a resume comes first. The dispatcher
 * only logs its calls, so a test can check their order as well as the paused state.
 */
#include "richtext/render.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::richtext {
namespace {

class RecordingDispatcher : public FrameDispatcher {
public:
    QStringList log;
    void stopFrames() override { log << QStringLiteral("stop"); }
    void startFrames() override { log << QStringLiteral("start"); }
    void scheduleFrame() override { log << QStringLiteral("frame"); }
};

class RenderTest : public ::testing::Test {
protected:
    // Each member is built from those above it: throttler from clock, render from frames and
    // throttler.
    ManualClock clock;
    Throttler throttler{clock};
    RecordingDispatcher frames;
    Render render{frames, throttler};
};

TEST_F(RenderTest, PausesFiveSecondsAfterTheFirstRequest)
{
    render.pause();
    clock.advance(3000);
    render.pause();
    // This reaches 4999 ms after the first request. Had the second one, at 3000 ms, restarted the
    // delay, the stop would come at 8000 ms.
    clock.advance(1999);
    EXPECT_FALSE(render.isPaused());
    clock.advance(1);
    EXPECT_TRUE(render.isPaused());
    EXPECT_EQ(frames.log, QStringList{QStringLiteral("stop")});
    clock.advance(10000);
    EXPECT_EQ(frames.log, QStringList{QStringLiteral("stop")});
}

TEST_F(RenderTest, ResumeWithinTheDelayNeverPauses)
{
    render.pause();
    clock.advance(4000);
    render.resume();
    clock.advance(10000);
    EXPECT_FALSE(render.isPaused());
    // The empty log also shows that resume asks for no start and no frame when nothing was paused.
    EXPECT_TRUE(frames.log.isEmpty());
}

TEST_F(RenderTest, PauseWhilePausedChangesNothing)
{
    render.pause();
    clock.advance(5000);
    render.pause();
    clock.advance(5000);
    EXPECT_TRUE(render.isPaused());
    EXPECT_EQ(frames.log, QStringList{QStringLiteral("stop")});
}

TEST_F(RenderTest, ForceResumeWhileRunningSchedulesOneFrameOnly)
{
    // Frames were never stopped, so no start is logged, but a frame is still asked for.
    render.forceResume();
    EXPECT_FALSE(render.isPaused());
    EXPECT_EQ(frames.log, QStringList{QStringLiteral("frame")});
}

TEST_F(RenderTest, ForceResumeWhilePausedStartsFramesAndCancelsAPendingPause)
{
    render.pause();
    clock.advance(5000);
    // A request made while paused must not survive the resume, or the ten seconds below would log
    // a second stop.
    render.pause();
    render.forceResume();
    clock.advance(10000);
    EXPECT_FALSE(render.isPaused());
    EXPECT_EQ(frames.log, (QStringList{QStringLiteral("stop"), QStringLiteral("start"), QStringLiteral("frame")}));
}

TEST_F(RenderTest, ActiveWhilePausedDrawsAtOnceAndPausesAgainLater)
{
    render.pause();
    clock.advance(5000);
    // Connected after the first pause, so the list holds only the later changes: false from
    // active(), and true 5000 ms later from the pause that active() asks for itself.
    QList<bool> changes;
    QObject::connect(&render, &Render::pausedChanged, [&](bool paused) { changes << paused; });
    render.active();
    EXPECT_FALSE(render.isPaused());
    clock.advance(4999);
    EXPECT_FALSE(render.isPaused());
    clock.advance(1);
    EXPECT_TRUE(render.isPaused());
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

} // namespace
} // namespace korvel::richtext
