/*
 * Checks the values, statuses and status order of animation controllers, the scopes that hold
 * them, and the easing curves. Controllers follow the fixture's manual driver, so a test moves
 * time in exact steps with advance() and never waits. Values midway are compared with a tolerance,
 * resting values mostly exactly. Curves are compared with a separate Bézier solver, which also
 * gives the expected values for curved runs.
 */
#include "ui/animation.h"
#include "ui/manual_animation_driver.h"
#include "ui/motion.h"

#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace korvel::ui {
namespace {

// The Bézier curve's y at x, solved by bisection: an independent check of Qt's spline evaluation.
double cubicAt(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of the curve at parameter s. The end points are fixed at 0 and 1, so the
    // first term vanishes and the last is s cubed.
    auto bezier = [](double a, double b, double s) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    double lo = 0, hi = 1;
    // Halving works because x never falls as s grows while x1 and x2 lie within 0 to 1. Sixty
    // halvings go beyond the precision of a double. For the points 0, 0, 0.58, 1 and x = 0.5, s
    // settles near 0.626 and y near 0.685.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

class AnimationTest : public ::testing::Test {
protected:
    // As a fixture member it outlives the controllers that are local to a test body.
    ManualAnimationDriver driver;

    // Records the controller's status changes in logs, in order of the calls.
    void statusLog(AnimationController& c)
    {
        // Shared by the slot and the fixture, so the log stays readable whichever of them goes
        // first.
        auto log = std::make_shared<std::vector<AnimationStatus>>();
        QObject::connect(&c, &AnimationController::statusChanged, &c, [log](AnimationStatus s) { log->push_back(s); });
        logs.push_back(log);
    }
    // One log for each statusLog call, in call order: logs[0] belongs to the first controller
    // registered in the test.
    std::vector<std::shared_ptr<std::vector<AnimationStatus>>> logs;
};

using S = AnimationStatus;

TEST_F(AnimationTest, ForwardRunsOverItsDurationAndCompletes)
{
    AnimationController c(200);
    statusLog(c);
    c.forward();
    EXPECT_EQ(c.status(), S::forward);
    driver.advance(100);
    EXPECT_NEAR(c.value(), 0.5, 0.02);
    driver.advance(100);
    EXPECT_EQ(c.value(), 1.0);
    EXPECT_EQ(c.status(), S::completed);
    EXPECT_FALSE(c.isAnimating());
    EXPECT_EQ(*logs[0], (std::vector<S>{S::forward, S::completed}));
}

TEST_F(AnimationTest, RunsTakeTheShareOfTheDurationThatIsLeft)
{
    struct Case {
        const char* name;
        double from;
        bool forward;
        // With 0 the reverse run takes the forward duration: 100 ms of 200 reach the middle.
        int reverseMs;
        int stepMs; // time to half way
        double halfway;
    };
    // From 0.5 half of the 200 ms is left, so 50 ms cover half of the remaining way and give 0.75.
    const Case cases[] = {
        {"forward from the middle", 0.5, true, 0, 50, 0.75},
        {"reverse from the end", 1.0, false, 0, 100, 0.5},
        {"reverse with its own duration", 1.0, false, 100, 50, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AnimationController c(200);
        c.setReverseDuration(k.reverseMs);
        k.forward ? c.forward(k.from) : c.reverse(k.from);
        driver.advance(k.stepMs);
        EXPECT_NEAR(c.value(), k.halfway, 0.02);
        driver.advance(k.stepMs);
        EXPECT_EQ(c.value(), k.forward ? 1.0 : 0.0);
        EXPECT_EQ(c.status(), k.forward ? S::completed : S::dismissed);
    }
}

TEST_F(AnimationTest, TurningAroundMidwayReversesFromTheCurrentValue)
{
    AnimationController c(200);
    statusLog(c);
    c.forward();
    driver.advance(100);
    c.reverse();
    const double turnedAt = c.value();
    driver.advance(50);
    // 50 ms of the 200 ms full run move the value by 0.25.
    EXPECT_NEAR(c.value(), turnedAt - 0.25, 0.02);
    // The remaining quarter needs about 50 ms; the extra 10 carry the run safely past its end.
    driver.advance(60);
    EXPECT_EQ(c.value(), 0.0);
    EXPECT_EQ(*logs[0], (std::vector<S>{S::forward, S::reverse, S::dismissed}));
}

TEST_F(AnimationTest, RepeatLoopsUntilStopped)
{
    AnimationController loop(100);
    loop.repeat();
    driver.advance(250);
    // 250 ms are two whole loops of 100 and half of a third.
    EXPECT_NEAR(loop.value(), 0.5, 0.02);
    EXPECT_TRUE(loop.isAnimating());

    AnimationController pingPong(100);
    statusLog(pingPong);
    pingPong.repeat(true);
    driver.advance(150);
    // 100 ms up and 50 back down. The next 100 ms pass the bottom at 200 and climb to the middle
    // again, hence the same value with the other status.
    EXPECT_NEAR(pingPong.value(), 0.5, 0.02);
    EXPECT_EQ(pingPong.status(), S::reverse);
    driver.advance(100);
    EXPECT_NEAR(pingPong.value(), 0.5, 0.02);
    EXPECT_EQ(pingPong.status(), S::forward);
    // Turning at either end reports neither completed nor dismissed.
    EXPECT_EQ(*logs[0], (std::vector<S>{S::forward, S::reverse, S::forward}));

    pingPong.stop();
    const double stoppedAt = pingPong.value();
    driver.advance(100);
    EXPECT_EQ(pingPong.value(), stoppedAt);
    EXPECT_FALSE(pingPong.isAnimating());
    // Stopping keeps the last direction as the status, so isAnimating() is what tells a stopped
    // run from a running one.
    EXPECT_EQ(pingPong.status(), S::forward);
}

TEST_F(AnimationTest, AnimateToFollowsTheCurve)
{
    AnimationController c(400);
    c.animateTo(0.5, 100, curves::easeOut());
    driver.advance(50);
    // The curve shapes the distance from 0 to the target: half of about 0.685 gives 0.342. The 100
    // ms passed here replace the controller's 400.
    EXPECT_NEAR(c.value(), 0.5 * cubicAt(0, 0, 0.58, 1, 0.5), 0.01);
    driver.advance(50);
    EXPECT_EQ(c.value(), 0.5);
    // A run to a target counts as completed there, even below 1.
    EXPECT_EQ(c.status(), S::completed);
}

TEST_F(AnimationTest, InactiveScopeHoldsItsControllersUntilActiveAgain)
{
    QWidget window;
    auto* page = new QWidget(&window);
    auto* card = new QWidget(page);
    auto* pageScope = new AnimationScope(page);
    auto* windowScope = new AnimationScope(&window);
    auto* inside = new AnimationController(200, card);
    // The card lies in the page and the page in the window, so the first controller is under both
    // scopes and this one under the window's alone.
    auto* outside = new AnimationController(200, &window);

    inside->forward();
    outside->forward();
    driver.advance(50);
    pageScope->setActive(false);
    const double heldAt = inside->value();
    // Long enough to finish any 200 ms run, so a value that has not moved proves the hold.
    driver.advance(500);
    EXPECT_EQ(inside->value(), heldAt);
    EXPECT_TRUE(inside->isHeld());
    EXPECT_EQ(outside->value(), 1.0);

    // Scopes nest: the page stays held while the window's scope is inactive too.
    windowScope->setActive(false);
    pageScope->setActive(true);
    driver.advance(100);
    EXPECT_EQ(inside->value(), heldAt);

    windowScope->setActive(true);
    EXPECT_FALSE(inside->isHeld());
    driver.advance(100);
    // Time spent held does not count: the run goes on from about 0.25, and 100 ms of 200 add 0.5.
    EXPECT_NEAR(inside->value(), heldAt + 0.5, 0.02);
    driver.advance(100);
    EXPECT_EQ(inside->status(), S::completed);

    // A run started while held waits for the scope.
    pageScope->setActive(false);
    inside->reverse();
    driver.advance(300);
    EXPECT_EQ(inside->value(), 1.0);
    // The status turns at once although the value waits at 1.
    EXPECT_EQ(inside->status(), S::reverse);
}

TEST(CurvesTest, NamedCurvesMatchTheirBezierPoints)
{
    struct Case {
        const char* name;
        QEasingCurve curve;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"ease", curves::ease(), 0.25, 0.1, 0.25, 1},
        {"easeOut", curves::easeOut(), 0, 0, 0.58, 1},
        {"easeInOut", curves::easeInOut(), 0.42, 0, 0.58, 1},
        {"easeOutBack", curves::easeOutBack(), 0.175, 0.885, 0.32, 1.275},
        {"easeInBack", curves::easeInBack(), 0.6, -0.28, 0.735, 0.045},
        {"easeOutCubic", curves::easeOutCubic(), 0.215, 0.61, 0.355, 1},
        {"standard", curves::standard(), 0.4, 0, 0.2, 1},
        {"decelerate", curves::decelerate(), 0, 0, 0.2, 1},
        {"standardDecelerate", curves::standardDecelerate(), 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            EXPECT_NEAR(c.curve.valueForProgress(t), cubicAt(c.x1, c.y1, c.x2, c.y2, t), 0.005) << t;
            const QEasingCurve back = curves::flipped(c.curve);
            // Flipping turns the curve by half a turn about its centre: the easeOut value 0.685 at
            // 0.5 becomes 0.315.
            EXPECT_NEAR(back.valueForProgress(t), 1 - cubicAt(c.x1, c.y1, c.x2, c.y2, 1 - t), 0.005) << t;
        }
        EXPECT_NEAR(c.curve.valueForProgress(0), 0, 1e-9);
        EXPECT_NEAR(c.curve.valueForProgress(1), 1, 1e-9);
    }
    // The back curves leave the unit range on their way.
    EXPECT_GT(curves::easeOutBack().valueForProgress(0.7), 1.0);
    EXPECT_LT(curves::easeInBack().valueForProgress(0.2), 0.0);
}

TEST_F(AnimationTest, CurvedValueKeepsTheCurveOfTheRunsStartingDirection)
{
    AnimationController c(100);
    CurvedValue curved(&c, curves::easeOut(), curves::flipped(curves::easeOut()));

    // Starts at the top, so that the reverse run has the full way to go.
    c.setValue(1);
    c.reverse();
    driver.advance(30);
    // At 0.7 the flipped curve yields one minus easeOut at 0.3.
    EXPECT_NEAR(curved.value(), 1 - cubicAt(0, 0, 0.58, 1, 1 - c.value()), 0.005);

    // Turned around midway: the reverse curve stays until the run comes to rest.
    c.forward();
    driver.advance(10);
    EXPECT_NEAR(curved.value(), 1 - cubicAt(0, 0, 0.58, 1, 1 - c.value()), 0.005);
    // Lets the run come to rest, which is what frees the choice of curve for the next one.
    driver.advance(200);
    EXPECT_EQ(c.status(), S::completed);

    // A new run after rest takes the curve of its own direction.
    c.forward(0);
    driver.advance(30);
    EXPECT_NEAR(curved.value(), cubicAt(0, 0, 0.58, 1, c.value()), 0.005);
}

} // namespace
} // namespace korvel::ui
