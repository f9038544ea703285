/*
 * Drives a real DashboardView with synthetic mouse, key and hover events and checks what comes
 * out: requests in the fixture's record, signals, visible widgets and grabbed pictures. Provider
 * writes between the events move the view from one state to another, and the manual clock decides
 * when a debounced start comes due. Where an effect arrives through the event loop, such as a
 * repaint or a page change, the test waits for it before comparing.
 */
#include "pages/dashboard/connect_button.h"
#include "pages/dashboard/connect_controller.h"
#include "pages/dashboard/dashboard_view.h"
#include "pages/dashboard/mode_switch.h"
#include "pages/dashboard/proxy_selector_row.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/dashboard_screens.h"

#include "assets/assets.h"
#include "dashboard_fixture.h"
#include "support/event_wait.h"
#include "ui/frame_clock.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using testing::DashboardFixture;

// The view is declared after the fixture and so destroyed before it, which its references to the
// container, the debouncer and the hooks require.
class DashboardViewTest : public ::testing::Test {
protected:
    DashboardViewTest()
    {
        assets::init();
        // Comes before the view is built, so the tests begin with a button that can act; a test
        // about another state changes it from there.
        f.makeReady();
        view = std::make_unique<DashboardView>(*f.container, f.debouncer, f.hooks());
        view->resize(420, 720);
        view->show();
        // Lets the pending show and layout events run, so that positions computed from widget
        // sizes are final.
        QCoreApplication::processEvents();
    }

    QPoint buttonCentre() const { return view->connectButton()->rect().center(); }

    DashboardFixture f;
    std::unique_ptr<DashboardView> view;
};

TEST_F(DashboardViewTest, ClickStartsAfterTheDebounceAndAClickWhileRunningStopsAtOnce)
{
    // Two clicks within the waiting time must give one start, not two, and none before the clock
    // moves.
    QTest::mouseClick(view->connectButton(), Qt::LeftButton, {}, buttonCentre());
    QTest::mouseClick(view->connectButton(), Qt::LeftButton, {}, buttonCentre());
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());
    f.clock.advance(300);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});

    // A run time that is present means running, even at 0. The stop is then expected without
    // advancing the clock, because a stop doesn't go through the wait.
    f.set(providers::runTimeProvider, std::optional<qint64>(0));
    QTest::mouseClick(view->connectButton(), Qt::LeftButton, {}, buttonCentre());
    EXPECT_EQ(f.recorded.updateStatus, (QList<bool>{true, false}));
}

TEST_F(DashboardViewTest, EnterAndSpaceActOnlyWhileTheCoreIsConnected)
{
    view->connectButton()->setFocus();
    f.set(providers::coreStatusProvider, CoreStatus::connecting);
    QTest::keyClick(view->connectButton(), Qt::Key_Return);
    // The clock runs well past the wait of 300 to show that the key press was dropped, not held
    // back until the core connects.
    f.clock.advance(1000);
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());

    f.set(providers::coreStatusProvider, CoreStatus::connected);
    QTest::keyClick(view->connectButton(), Qt::Key_Space);
    f.clock.advance(300);
    EXPECT_EQ(f.recorded.updateStatus, QList<bool>{true});
}

TEST_F(DashboardViewTest, ClickOutsideTheDiskDoesNothing)
{
    // This point lies within the widget's rectangle but in its corner, outside the round disk, so
    // the hit test must look at the shape and not the rectangle.
    QTest::mouseClick(view->connectButton(), Qt::LeftButton, {}, QPoint(1, 1));
    f.clock.advance(1000);
    EXPECT_TRUE(f.recorded.updateStatus.isEmpty());
}

TEST_F(DashboardViewTest, AuraStopsAndResetsWhenTheDashboardTurnsInactive)
{
    EXPECT_TRUE(view->connectButton()->auraTicking());
    f.set(f.uiActive, false);
    EXPECT_FALSE(view->connectButton()->auraTicking());
    // The value must return to its start; an aura that merely paused would stay visible at a
    // random phase.
    EXPECT_EQ(view->connectButton()->auraValue(), 0.0);
}

TEST_F(DashboardViewTest, AHiddenWindowAsksTheAuraForNoFrames)
{
    ASSERT_TRUE(view->connectButton()->auraTicking());
    // Hiding the view changes no provider, so the button has to follow its visibility as well as
    // the dashboard's active state.
    view->hide();
    EXPECT_FALSE(view->connectButton()->auraTicking());
    view->show();
    EXPECT_TRUE(view->connectButton()->auraTicking());
}

// A frame of the aura repaints the button alone: the page's picture under it is made once, not painted again under
// the aura's square each frame.
TEST_F(DashboardViewTest, AnAuraFrameRepaintsTheButtonAlone)
{
    // The paints of a widget that reach into the area (anywhere when it is empty).
    struct PaintCount : QObject {
        explicit PaintCount(QWidget* widget, QRect area = {}) : area(area) { widget->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                // An empty area counts each paint. With an area, a paint counts when its region
                // touches that area, so repaints elsewhere on the page don't spoil the result.
                paints += area.isEmpty() || static_cast<QPaintEvent*>(event)->region().intersects(area) ? 1 : 0;
            }
            // Returning false lets the event go on to the widget, which still has to paint.
            return false;
        }
        QRect area;
        int paints = 0;
    };
    CircularConnectButton* button = view->connectButton();
    ASSERT_TRUE(button->auraTicking());
    ui::FrameClock* clock = ui::FrameClock::of(button);
    // Sends a tick by hand and waits until the button has painted, since a requested repaint
    // arrives later through the event loop. Ticking again without the wait could merge several
    // frames into one paint.
    auto frame = [&](const PaintCount& painted) {
        const int before = painted.paints;
        emit clock->ticked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > before; }, 2000));
    };
    {
        // One frame is used up before the counting starts, so that paints left over from showing
        // the window aren't charged to the aura. The block ends this counter's life, and with it
        // its event filter.
        PaintCount first(button);
        frame(first);
    }
    // Other parts of the page may repaint meanwhile; none under the button.
    PaintCount page(view.get(), button->geometry());
    PaintCount painted(button);
    for (int i = 0; i < 3; ++i) {
        frame(painted);
    }
    EXPECT_EQ(page.paints, 0);
}

// The disk is painted once per look and then reused: a change of state must show, and look as a button made
// in that state does.
TEST_F(DashboardViewTest, TheButtonShowsEveryChangeOfItsStateAsAFreshButtonWould)
{
    // Stops the aura at its start value; otherwise two grabs of the same state could differ by the
    // aura's phase.
    f.set(f.uiActive, false);
    auto shot = [](QWidget* w) { return w->grab().toImage(); };
    const QImage ready = shot(view->connectButton());

    f.set(providers::runTimeProvider, std::optional<qint64>(0));
    const QImage running = shot(view->connectButton());
    EXPECT_NE(running, ready);
    // Shares the container and the size with the first view, so an equal picture proves that the
    // reused disk was renewed and not left from the earlier state.
    DashboardView fresh(*f.container, f.debouncer, f.hooks());
    fresh.resize(420, 720);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shot(fresh.connectButton()), running);

    const QPointF centre = buttonCentre();
    // The enter event is sent directly, so the test doesn't depend on where the real pointer is.
    QEnterEvent enter{centre, centre, view->connectButton()->mapToGlobal(centre)};
    QCoreApplication::sendEvent(view->connectButton(), &enter);
    const QImage hovered = shot(view->connectButton());
    EXPECT_NE(hovered, running);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view->connectButton(), &leave);
    // Leaving must bring back exactly the running picture, which a disk kept from the hovered
    // state would not.
    EXPECT_EQ(shot(view->connectButton()), running);
}

TEST_F(DashboardViewTest, MessageUnderTheButtonAndModeSectionFollowWhetherAnythingCanConnect)
{
    // Takes the label that the search returns first, so this relies on the message being that
    // label; another QLabel placed higher in the view's tree would break it.
    auto* message = view->findChild<QLabel*>();
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible());
    auto* strip = view->findChild<ModeToggleStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());

    f.set(f.canConnect, false);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(),
              QStringLiteral("You currently do not have a valid subscription package, please purchase after use"));
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(DashboardViewTest, ModeStripClicksChangeTheMode)
{
    auto* strip = view->findChild<ModeToggleStrip*>();
    ASSERT_NE(strip, nullptr);
    f.setMode(Mode::rule);
    // A quarter of the width falls on the rule segment, which is already chosen, so nothing is
    // asked for. Three quarters falls on the global one.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 4, strip->height() / 2));
    EXPECT_TRUE(f.recorded.modes.isEmpty());
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() * 3 / 4, strip->height() / 2));
    EXPECT_EQ(f.recorded.modes, QList<Mode>{Mode::global});
}

TEST_F(DashboardViewTest, NodeRowOpensTheSheetWhenAvailableElseAlerts)
{
    int sheets = 0;
    QObject::connect(view.get(), &DashboardView::nodeSheetRequested, [&] { ++sheets; });
    auto* row = view->findChild<ProxySelectorRow*>();
    ASSERT_NE(row, nullptr);
    // The subscription status is still the default one here, so the press leads to an alert and
    // the sheet stays closed.
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(sheets, 0);
    EXPECT_EQ(f.recorded.alerts.size(), 1);

    f.set(providers::subscriptionStatusProvider, providers::SubscriptionStatus{true, std::nullopt});
    // The second press uses the keyboard, so the row's two ways of being activated are both
    // covered.
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(sheets, 1);
}

TEST(DashboardWideTest, WideAbove800OfTheContentWidthElseOfTheWindow)
{
    DashboardFixture f;
    DashboardView view(*f.container, f.debouncer, f.hooks());
    view.resize(801, 600);
    view.show();
    QCoreApplication::processEvents();
    // No content width yet: the window's width decides.
    EXPECT_TRUE(view.isWide());
    // The content is one pixel narrower than the window and now decides: 800 is not above the
    // limit, while 801 is.
    f.set(providers::viewSizeProvider, Size{800, 600});
    EXPECT_FALSE(view.isWide());
    f.set(providers::viewSizeProvider, Size{801, 600});
    EXPECT_TRUE(view.isWide());
}

TEST_F(DashboardViewTest, BuyAPlanLeadsToThePlansPageUnlessTheStoreIsOff)
{
    auto* card = view->findChild<SubscriptionCard*>();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->view().actions.size(), 1);
    EXPECT_EQ(card->view().actions.first().label, QStringLiteral("Buy a plan"));
    ASSERT_EQ(card->actionButtons().size(), 1);
    CardActionButton* buy = card->actionButtons().first();
    // One action spans the block.
    EXPECT_EQ(buy->width(), card->width());
    QTest::mouseClick(buy, Qt::LeftButton);
    // The page change doesn't come within the click itself, so it is waited for.
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return !f.recorded.pages.isEmpty(); }));
    EXPECT_EQ(f.recorded.pages, QList<PageLabel>{PageLabel::plans});

    // The switch is read again at the press.
    f.store = 0;
    QTest::mouseClick(buy, Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to wait for; the event loop gets
    // time to deliver a wrong second page change before the count is checked.
    korvel::testing::settle();
    EXPECT_EQ(f.recorded.pages.size(), 1);
}

TEST(DashboardScreensTest, OffersTheDashboardPageAndBuildsNothingWithoutServices)
{
    const screen::Screens all = screens();
    ASSERT_EQ(all.tabs.size(), 1);
    EXPECT_EQ(all.tabs.first().label, PageLabel::dashboard);
    QWidget parent;
    // With an empty context the builder must still return a widget for the tab to hold, just not a
    // DashboardView, which needs a container and hooks.
    QWidget* page = all.tabs.first().build(screen::ScreenContext{}, &parent);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(qobject_cast<DashboardView*>(page), nullptr);
}

} // namespace
} // namespace korvel::dashboard
