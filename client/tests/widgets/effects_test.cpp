/*
 * Checks the animated widgets at the ends of their motion and partway through, and the transform
 * curves behind them. Time moves only by hand: a test changes a widget's state, calls step to let
 * the animation begin and to advance the manual driver, then reads the controller value, the child
 * list or the transform. Steps of a full duration plus 16 ms carry an animation past its end,
 * while short ones stop it midway.
 */
#include "widgets/effects.h"

#include "ui/manual_animation_driver.h"
#include "ui/motion.h"

#include "support/event_wait.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace korvel::widgets {
namespace {

class EffectsTest : public ::testing::Test {
protected:
    // Animations started just now begin on the next turn of the event loop.
    void step(qint64 ms)
    {
        QCoreApplication::processEvents();
        driver.advance(ms);
    }
    // As a fixture member the driver is built before the widgets in a test body and outlives them,
    // and each test starts with a fresh one.
    ui::ManualAnimationDriver driver;
};

TEST_F(EffectsTest, CrossSlideCreatedOnTheSecondShowsItWithoutMotion)
{
    AnimatedCrossSlide slide(new QLabel(QStringLiteral("main")), new QLabel(QStringLiteral("sub")),
                             CrossSlideState::showSecond);
    EXPECT_EQ(slide.controller()->value(), 1.0);
    EXPECT_FALSE(slide.controller()->isAnimating());
    EXPECT_EQ(slide.topChild(), slide.second());
}

TEST_F(EffectsTest, CrossSlideTurnedBackMidwayReversesFromWhereItIs)
{
    AnimatedCrossSlide slide(new QLabel(QStringLiteral("main")), new QLabel(QStringLiteral("sub")),
                             CrossSlideState::showFirst);
    slide.resize(200, 100);
    slide.show();
    slide.setState(CrossSlideState::showSecond);
    step(100);
    const double midway = slide.controller()->value();
    // The reversal below can only be told from a jump if the value is well away from both ends.
    // From 0.5, for example, the next 16 ms must land between 0.35 and 0.5.
    ASSERT_GT(midway, 0.2);
    ASSERT_LT(midway, 0.8);
    EXPECT_EQ(slide.topChild(), slide.second());
    EXPECT_TRUE(slide.first()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the child below takes no input";

    slide.setState(CrossSlideState::showFirst);
    step(16);
    EXPECT_LT(slide.controller()->value(), midway);
    EXPECT_GT(slide.controller()->value(), midway - 0.15) << "no jump back to an end";
    // The child on top changes with the state, not when the slide ends: the first is already above
    // while the second is still on its way out.
    EXPECT_EQ(slide.topChild(), slide.first());
    step(AnimatedCrossSlide::kDurationMs);
    EXPECT_EQ(slide.controller()->status(), ui::AnimationStatus::dismissed);
    EXPECT_FALSE(slide.second()->isVisible());
}

// The size moves between the two children's, the width as well as the height: the wider level on its way out is
// not squeezed to the narrower one's width at once.
TEST_F(EffectsTest, CrossSlideSizeMovesBetweenTheChildrensSizes)
{
    auto* wide = new QLabel(QStringLiteral("main"));
    wide->setFixedSize(300, 120);
    auto* narrow = new QLabel(QStringLiteral("sub"));
    narrow->setFixedSize(200, 60);
    AnimatedCrossSlide slide(wide, narrow, CrossSlideState::showFirst);
    EXPECT_EQ(slide.sizeHint(), QSize(300, 120));
    // Setting the value directly needs no clock. Halfway, the width is 300 - 0.5 * 100 = 250 and
    // the height 120 - 0.5 * 60 = 90.
    slide.controller()->setValue(0.5);
    EXPECT_EQ(slide.sizeHint(), QSize(250, 90));
    slide.controller()->setValue(1);
    EXPECT_EQ(slide.sizeHint(), QSize(200, 60));
}

TEST_F(EffectsTest, ExpandIconCreatedExpandedIsTurnedHalfAndTurnsBack)
{
    CommonExpandIcon icon(true);
    EXPECT_DOUBLE_EQ(icon.turns(), 0.5);
    icon.setExpanded(false);
    step(ui::durations::stateChange + 16);
    EXPECT_DOUBLE_EQ(icon.turns(), 0.0);
}

TEST_F(EffectsTest, SwitcherTransformsFollowTheirCurves)
{
    // Fade scale: the new child starts at 0.4, first shrinks below it unseen (ease-in-back), then grows in.
    EXPECT_DOUBLE_EQ(fadeScaleIn(0).scale, 0.4);
    EXPECT_LT(fadeScaleIn(0.2).scale, 0.4);
    EXPECT_EQ(fadeScaleIn(0.2).opacity, 0.0);
    EXPECT_NEAR(fadeScaleIn(1).scale, 1.0, 1e-9);
    // Fade rotation scale: arrives turning the last fifth of a turn, from 0.6 opacity.
    EXPECT_NEAR(fadeRotationScaleIn(0).turns, 0.8, 1e-9);
    EXPECT_NEAR(fadeRotationScaleIn(0).opacity, 0.6, 1e-9);
    EXPECT_NEAR(fadeRotationScaleIn(1).turns, 1.0, 1e-9);
    EXPECT_GT(fadeRotationScaleIn(0.7).scale, 1.0) << "ease-out-back overshoots";
    // Fade through: the new child is unseen until the old one has gone.
    EXPECT_EQ(fadeThroughIn(0.3).opacity, 0.0);
    // The old child's progress runs back from 1 to 0, so it is opaque at 1 and gone by 0.7. That
    // is 0.3 into the change, where the new child is still unseen, so the two never overlap.
    EXPECT_EQ(fadeThroughOut(0.7).opacity, 0.0);
    EXPECT_EQ(fadeThroughOut(1.0).opacity, 1.0);
}

TEST_F(EffectsTest, SwitcherKeepsTheOldChildUntilItHasGone)
{
    FadeThroughBox box;
    box.resize(200, 40);
    box.show();
    // QPointer turns null when the label is destroyed, which lets the test see the deletion
    // without touching a dead object.
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    box.setChild(first);
    // The first entrance has to finish here. A child replaced before its entrance moved is dropped
    // at once, and there would be no overlap to look at.
    step(ChildSwitcher::kDurationMs + 16);
    auto* second = new QLabel(QStringLiteral("second"));
    box.setChild(second);
    step(100);
    EXPECT_EQ(box.children(), (QList<QWidget*>{first, second}));
    step(ChildSwitcher::kDurationMs);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !first; }));
    EXPECT_EQ(box.children(), QList<QWidget*>{second});
    EXPECT_EQ(TransformEffect::of(second).opacity, 1.0);
}

TEST_F(EffectsTest, AChildReplacedBeforeItsEntranceMovedGoesAtOnce)
{
    FadeScaleBox box;
    box.resize(200, 40);
    box.show();
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    box.setChild(first);
    // No step lies between the two setChild calls, so the first label's entrance is still at its
    // start. It leaves the child list immediately, though the object itself may be deleted a
    // little later.
    auto* second = new QLabel(QStringLiteral("second"));
    box.setChild(second);
    EXPECT_EQ(box.children(), QList<QWidget*>{second});
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !first; }));
    step(ChildSwitcher::kDurationMs + 16);
    EXPECT_EQ(box.children(), QList<QWidget*>{second});
    EXPECT_EQ(TransformEffect::of(second).opacity, 1.0);
}

TEST_F(EffectsTest, ATurnedOrGrownChildIsRepaintedWhereItReaches)
{
    const struct {
        ChildTransform transform;
        QRectF covers;
    } cases[] = {
        // An eighth of a turn about the centre: the corners reach (w+h)/(2*sqrt 2) from it, above and below.
        {{1.0, 1.0, 0.125}, QRectF(0, -12.4, 100, 84.8)},
        {{1.0, 1.5, 0.0}, QRectF(-25, 15, 150, 30)},
        // Shrunk and unturned: the rectangle itself still counts, since the child's old place is redrawn.
        {{0.5, 0.5, 0.0}, QRectF(0, 20, 100, 20)},
    };
    for (const auto& c : cases) {
        QLabel label(QStringLiteral("turned"));
        label.resize(100, 100);
        TransformEffect::set(&label, c.transform);
        auto* effect = qobject_cast<TransformEffect*>(label.graphicsEffect());
        ASSERT_NE(effect, nullptr);
        // The reach may be larger than needed, so the test asks for containment and not equality.
        // Too small a reach would leave stale pixels behind.
        const QRectF reach = effect->boundingRectFor(QRectF(0, 20, 100, 20));
        EXPECT_TRUE(reach.contains(c.covers))
            << reach.x() << ' ' << reach.y() << ' ' << reach.width() << ' ' << reach.height();
    }
}

TEST_F(EffectsTest, EnterBoxPlaysItsEntranceOnlyOnce)
{
    QWidget holder;
    auto* box = new FadeScaleEnterBox(new QLabel(QStringLiteral("card")), &holder);
    EXPECT_EQ(TransformEffect::of(box->child()).opacity, 0.0);
    holder.show();
    step(ChildSwitcher::kDurationMs + 16);
    EXPECT_EQ(box->controller()->status(), ui::AnimationStatus::completed);
    EXPECT_EQ(TransformEffect::of(box->child()).scale, 1.0);
    // A replay would put the value back near the start, and 16 ms could not bring it to 1 again.
    holder.hide();
    holder.show();
    step(16);
    EXPECT_EQ(box->controller()->value(), 1.0) << "showing it again does not replay";
    EXPECT_NEAR(FadeScaleEnterBox::transformAt(0).scale, 0.7, 1e-9);
    EXPECT_EQ(FadeScaleEnterBox::transformAt(0.5).opacity, 1.0);
}

TEST_F(EffectsTest, HoldShrinksAndReleaseRestores)
{
    int longPresses = 0;
    EffectGestureDetector detector(new QLabel(QStringLiteral("swatch")), [&] { ++longPresses; });
    detector.beginLongPress();
    step(ui::durations::stateChange + 16);
    EXPECT_NEAR(detector.scale(), 0.95, 1e-9);
    EXPECT_EQ(longPresses, 1);
    detector.endLongPress();
    step(ui::durations::stateChange + 16);
    EXPECT_NEAR(detector.scale(), 1.0, 1e-9);
    EXPECT_NEAR(proxyDecoratorScale(1), 1.02, 1e-9);
}

} // namespace
} // namespace korvel::widgets
