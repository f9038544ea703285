// The delay chips' motion: a colour change eases over 200 ms, a running test's arc turns, and the one controller of
// the page runs only while a chip on screen moves; on a group page, with the delays in the store.

#include "actions_fixture.h"

#include "l10n/app_localizations.h"
#include "pages/home/delay_chip_motion.h"
#include "pages/home/proxy_card.h"
#include "pages/home/proxy_group_model.h"
#include "pages/home/proxy_group_view.h"
#include "providers/runtime_providers.h"
#include "ui/animation.h"
#include "ui/color_ext.h"
#include "ui/manual_animation_driver.h"
#include "ui/theme.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace korvel::home {
namespace {

using actions::testing::ActionsFixture;

// The colours differ clearly in their channels, so a midpoint cannot be mistaken for either end:
// halfway from green to red is about (128, 64, 0).
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kPrimary(0, 0, 255);

// The tolerance of 0.02 is about 5 steps of 255, enough for rounding while easing. Alpha is not
// compared.
void expectColorNear(const QColor& actual, const QColor& expected)
{
    EXPECT_NEAR(actual.redF(), expected.redF(), 0.02) << actual.name().toStdString();
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.02) << actual.name().toStdString();
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.02) << actual.name().toStdString();
}

// The plain mean of each channel, which is the expected colour at half time as long as the easing
// passes its middle there.
QColor midway(const QColor& a, const QColor& b)
{
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2);
}

class DelayChipMotionTest : public ::testing::Test {
protected:
    // Animations started just now begin on the next turn of the event loop.
    void step(qint64 ms)
    {
        QCoreApplication::processEvents();
        driver.advance(ms);
    }
    // Declared before the motion, so the driver is in place when the motion is built and is
    // destroyed after it.
    ui::ManualAnimationDriver driver;
    DelayChipMotion motion;
};

TEST_F(DelayChipMotionTest, AColourChangeEasesOverItsDurationAndThenTheControllerStops)
{
    // observe() both records a row's state and returns the colour to paint now. With no earlier
    // colour there is nothing to ease from.
    EXPECT_EQ(motion.observe(0, kGreen, false), kGreen) << "a chip seen first shows its colour at once";
    EXPECT_FALSE(motion.isRunning());

    motion.observe(0, kRed, false);
    EXPECT_TRUE(motion.isRunning());
    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(motion.color(0), midway(kGreen, kRed));
    EXPECT_TRUE(motion.isRunning());

    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(motion.color(0), kRed);
    // The colour has already arrived; one more frame is allowed for the controller to notice that
    // nothing moves.
    step(16);
    EXPECT_FALSE(motion.isRunning()) << "nothing moves any more";
}

TEST_F(DelayChipMotionTest, AChangeTurnedMidwayStartsFromTheColourShown)
{
    motion.observe(0, kGreen, false);
    motion.observe(0, kRed, false);
    step(DelayChipMotion::kColorMs / 2);
    // Taken in the middle of the change, this is the start of the way back.
    const QColor shown = motion.color(0);
    EXPECT_EQ(motion.observe(0, kGreen, false), shown) << "no jump";
    // The way back takes the full duration again, so half of it reaches only the middle: from
    // about (128, 64, 0) to green that is about (64, 96, 0).
    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(motion.color(0), midway(shown, kGreen));
    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(motion.color(0), kGreen);
}

TEST_F(DelayChipMotionTest, TheArcTurnsWhileATestRunsAndTheControllerStopsWhenNoneRuns)
{
    motion.observe(0, kPrimary, true);
    motion.observe(1, kGreen, false);
    ASSERT_TRUE(motion.isRunning());
    QSignalSpy frames(&motion, &DelayChipMotion::rowsMoved);
    double phase = motion.phase();
    for (int frame = 0; frame < 3; ++frame) {
        // The step must not be a whole turn of the arc, or the phase would look unmoved.
        step(100);
        EXPECT_NE(motion.phase(), phase);
        phase = motion.phase();
    }
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().at(0).value<QList<int>>(), QList<int>{0}) << "only the moving chip is repainted";

    // The result comes: the arc gives way to the result's colour, which eases in, and then all is at rest.
    motion.observe(0, kGreen, false);
    // One step covers the whole easing and the extra frame after which the controller stops.
    step(DelayChipMotion::kColorMs + 16);
    expectColorNear(motion.color(0), kGreen);
    EXPECT_FALSE(motion.isRunning());
    const double still = motion.phase();
    step(100);
    EXPECT_EQ(motion.phase(), still);
}

TEST_F(DelayChipMotionTest, ARunningTestScrolledOutOfSightStopsTheMotionAndComesBackWithoutAChange)
{
    motion.observe(0, kPrimary, true);
    motion.observe(1, kGreen, false);
    ASSERT_TRUE(motion.isRunning());
    // Keeps only the rows the predicate accepts. Row 0 was the moving one and row 1 is at rest, so
    // nothing is left to run for.
    motion.forgetRowsUnless([](int row) { return row == 1; });
    EXPECT_FALSE(motion.isRunning());
    EXPECT_FALSE(motion.color(0).isValid());
    // A forgotten row counts as seen for the first time, so even a different colour is returned at
    // once instead of being eased in.
    EXPECT_EQ(motion.observe(0, kRed, false), kRed);
    EXPECT_FALSE(motion.isRunning());
}

TEST_F(DelayChipMotionTest, TimeHeldByAnInactiveScopeDoesNotCount)
{
    // The scope and the motion are both children of this host, which deletes them. A motion of its
    // own is needed because the fixture's has no parent.
    QWidget host;
    auto* scope = new ui::AnimationScope(&host);
    auto* held = new DelayChipMotion(&host);
    held->observe(0, kGreen, false);
    held->observe(0, kRed, false);
    step(DelayChipMotion::kColorMs / 2);
    const QColor before = held->color(0);
    scope->setActive(false);
    // A whole duration passes while the scope is inactive. If it counted, the change would be
    // finished; instead the colour stays halfway, and the half duration after reactivation
    // completes it.
    step(DelayChipMotion::kColorMs);
    EXPECT_EQ(held->color(0), before);
    scope->setActive(true);
    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(held->color(0), kRed);
}

class ProxyGroupChipsTest : public ActionsFixture {
protected:
    // Serves both as the group's test address and as the key of the stored delays; the two have to
    // match for a chip to find its delay.
    static constexpr const char* kUrl = "http://127.0.0.1:9/generate_204";

    Group group(int members)
    {
        Group g;
        g.name = QStringLiteral("G");
        g.hidden = false;
        g.testUrl = QString::fromLatin1(kUrl);
        for (int i = 0; i < members; ++i) {
            g.all.append(Proxy{QStringLiteral("P%1").arg(i), QStringLiteral("Shadowsocks"), std::nullopt});
        }
        return g;
    }
    // A positive value is a measured delay, 0 marks a running test and -1 a timeout.
    void setDelay(const QString& name, std::optional<qint64> value)
    {
        container->notifier(providers::delayDataSourceProvider).setDelay(Delay{name, QString::fromLatin1(kUrl), value});
    }
    void step(qint64 ms)
    {
        QCoreApplication::processEvents();
        driver.advance(ms);
    }
    ui::ManualAnimationDriver driver;
};

TEST_F(ProxyGroupChipsTest, AResultOnScreenEasesToItsColourAndARunningTestTurnsItsArc)
{
    setDelay(QStringLiteral("P0"), 120);
    ProxyGroupView view(*container, nullptr, group(4), Mode::rule, 2, ProxyCardType::expand);
    view.resize(420, 400);
    view.show();
    (void)view.grab();
    // Each change in the store is followed by a grab, which paints the view at once, so the chips
    // are drawn with the new delay before their motion is read.
    DelayChipMotion& motion = view.chipMotion();
    const QColor fast = motion.color(0);
    ASSERT_TRUE(fast.isValid());
    EXPECT_FALSE(motion.isRunning());

    // A test starts: the arc turns.
    setDelay(QStringLiteral("P0"), 0);
    (void)view.grab();
    ASSERT_TRUE(motion.isRunning());
    const double phase = motion.phase();
    // Runs past the end of the colour change, so what still moves is the arc alone.
    step(DelayChipMotion::kColorMs + 100);
    EXPECT_NE(motion.phase(), phase);

    // It times out: the chip eases to red, in the shade that reads on its card under the pointer's layer.
    setDelay(QStringLiteral("P0"), -1);
    const ui::Theme& theme = ui::Theme::of(&view);
    // The first card may be the selected one, which has another background, and the ink is
    // adjusted to that background.
    const bool selected = view.model()->index(0, 0).data(ProxyGroupModel::SelectedRole).toBool();
    const QColor card = theme.color(selected ? ui::ColorRole::secondaryContainer : ui::ColorRole::surfaceContainerLow);
    const QColor red = delayChipInk(delayChipLook(-1, *l10n::AppLocalizations::current()),
                                    ui::color_ext::blend(card, theme.color(ui::ColorRole::onSurface), 0.08),
                                    theme.color(ui::ColorRole::primary));
    // Hue is a circle with red at 0 and 360, so the shorter way round counts: a hue of 358 is 2
    // away from red.
    EXPECT_LE(std::min(red.hue(), 360 - red.hue()), 4) << red.name().toStdString();
    // Read before the grab, which starts the change to red, so this is the colour the easing sets
    // out from.
    const QColor from = motion.color(0);
    (void)view.grab();
    step(DelayChipMotion::kColorMs / 2);
    expectColorNear(motion.color(0), midway(from, red));
    step(DelayChipMotion::kColorMs / 2);
    (void)view.grab();
    expectColorNear(motion.color(0), red);
    step(16);
    EXPECT_FALSE(motion.isRunning());
}

TEST_F(ProxyGroupChipsTest, ARunningTestScrolledAwayStopsTheMotion)
{
    // Enough members to overflow a view 300 high, so that scrolling to the end really takes the
    // first card out of sight.
    ProxyGroupView view(*container, nullptr, group(200), Mode::rule, 2, ProxyCardType::expand);
    view.resize(420, 300);
    view.show();
    setDelay(QStringLiteral("P0"), 0);
    (void)view.grab();
    ASSERT_TRUE(view.chipMotion().isRunning());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // No grab or step comes between the scrolling and this check: the scrolling itself has to stop
    // the motion.
    EXPECT_FALSE(view.chipMotion().isRunning());
    EXPECT_FALSE(view.chipMotion().color(0).isValid());
}

} // namespace
} // namespace korvel::home
