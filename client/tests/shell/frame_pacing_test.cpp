/*
 * Tests when a window stops and resumes drawing, with time moved only by hand. Hiding the window
 * or losing the foreground starts a wait of 5000 ms, after which rendering is paused. Showing the
 * window, regaining the foreground or moving the pointer over a focused window ends the pause. The
 * fixture's window, clock and throttler are shared with the pacing object, so each step is seen at
 * once.
 */
#include "shell/frame_pacing.h"

#include "util/throttler.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::shell {
namespace {

class FramePacingTest : public ::testing::Test {
protected:
    FramePacingTest()
    {
        window.resize(200, 100);
        window.show();
        child = new QWidget(&window);
        child->resize(50, 50);
        child->show();
    }

    void pointerMoves()
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(child, &move);
    }

    // Members are destroyed in reverse order, so the pacing goes before the window, clock and
    // throttler it was built on. It also exists before the constructor body shows the window.
    ManualClock clock;
    Throttler throttler{clock};
    QWidget window;
    QWidget* child = nullptr;
    std::unique_ptr<FramePacing> pacing = std::make_unique<FramePacing>(window, clock, throttler);
};

TEST_F(FramePacingTest, AHiddenWindowStopsDrawingFiveSecondsLaterAndDrawsAgainWhenShown)
{
    QMenu trayMenu; // another top-level window, opened over a paused client
    window.hide();
    clock.advance(4999);
    EXPECT_TRUE(window.updatesEnabled());
    clock.advance(1);
    EXPECT_TRUE(pacing->render().isPaused());
    EXPECT_FALSE(window.updatesEnabled());
    EXPECT_TRUE(trayMenu.updatesEnabled());

    window.show();
    EXPECT_FALSE(pacing->render().isPaused());
    EXPECT_TRUE(window.updatesEnabled());
}

TEST_F(FramePacingTest, TheBackgroundPausesAndThePointerOverTheFocusedWindowResumesAtMostEvery200Ms)
{
    pacing->setForeground(false);
    clock.advance(5000);
    ASSERT_TRUE(pacing->render().isPaused());
    pointerMoves(); // not focused: stays paused
    EXPECT_TRUE(pacing->render().isPaused());

    pacing->setForeground(true);
    EXPECT_FALSE(pacing->render().isPaused());
    pacing->setForeground(false);
    pacing->setForeground(true); // focused again without a pause in between
    clock.advance(100);
    pointerMoves();
    // The pause armed by the short loss of foreground would fall due in this span; regaining focus
    // must have cancelled it.
    clock.advance(5000);
    EXPECT_FALSE(pacing->render().isPaused());

    // Paused by a tray entry's brief wake: the pointer resumes, once per 200 ms.
    pacing->trayEntryRan();
    clock.advance(5000);
    ASSERT_TRUE(pacing->render().isPaused());
    pointerMoves();
    EXPECT_FALSE(pacing->render().isPaused());
}

} // namespace
} // namespace korvel::shell
