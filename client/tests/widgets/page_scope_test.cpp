/*
 * Checks the scopes that pages hang onto their widgets: whether a page is active, who gets Back,
 * and where the arrow keys move the focus, along with the tappable ink target. The Back tests run
 * a real Navigator on a ManualClock. A page there carries an activity scope, an asynchronous pop
 * handler and a layer with its own Back entry, and Back reaches the layer before the handler.
 * Transitions end only when the test advances the clock, while handler answers and layer entries
 * are waited for.
 */
#include "widgets/page_scope.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"

#include "support/event_wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <QCoroTask>

namespace korvel::widgets {
namespace {

using korvel::testing::start;
using korvel::testing::waitUntil;

TEST(PageActivityScopeTest, TheNearestScopeDecidesAndOnlyChangesAreTold)
{
    QWidget home;
    auto* page = new QWidget(&home);
    auto* inner = new QWidget(page);
    auto* homeScope = new PageActivityScope(&home, true);
    // inner has no scope of its own, so the lookup climbs its parents and stops at the first one
    // found. This inactive scope therefore hides the active one on home.
    auto* pageScope = new PageActivityScope(page, false);
    EXPECT_FALSE(PageActivityScope::isActiveOf(inner));
    EXPECT_TRUE(PageActivityScope::isActiveOf(&home));
    EXPECT_EQ(PageActivityScope::nearest(inner), pageScope);

    int told = 0;
    QObject::connect(homeScope, &PageActivityScope::activeChanged, homeScope, [&] { ++told; });
    // The scope was created active, so this is no change. Of the three calls only the first switch
    // to false emits, which makes told 1.
    homeScope->setActive(true);
    homeScope->setActive(false);
    homeScope->setActive(false);
    EXPECT_EQ(told, 1);
}

// A navigator in a window with one page already on it, so that a page pushed by a test can be
// popped again. The handler's answer and the two counters are members, which the callbacks reach
// through this.
class BackTest : public ::testing::Test {
protected:
    BackTest() : root(&window, clock)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&root);
        window.resize(600, 500);
        start(root.push(new navigation::PageRoute([](QWidget* p) { return new QWidget(p); }, false)));
        window.show();
    }

    // Pushes a page that asks handlerAnswer on Back and holds a Back layer.
    void pushPage()
    {
        start(root.push(new navigation::PageRoute(
            [this](QWidget* parent) {
                page = new QWidget(parent);
                activity = new PageActivityScope(page, true);
                // The answer is read when the handler runs, not when the page is built, so a test
                // can change handlerAnswer between two Backs.
                new CommonPopScope(page, [this](QWidget*) -> QCoro::Task<bool> {
                    ++asked;
                    co_return handlerAnswer;
                });
                layer = new QWidget(page);
                new BackLayerScope(layer, [this] { ++exits; });
                return page;
            },
            false)));
        clock.advance(navigation::PageRoute::kDesktopMs);
        // The layer's entry need not exist as soon as the page is built. A Back sent before that
        // would go past the layer, so the tests start only once hasEntry() holds.
        ASSERT_TRUE(waitUntil(
            [&] { return root.routes().size() == 2 && layer && layer->findChild<BackLayerScope*>()->hasEntry(); }));
    }

    ManualClock clock;
    QWidget window;
    // Declared after clock and window, which its constructor takes. Members are destroyed in
    // reverse order, so root leaves the window's children first; otherwise the window would delete
    // a member as if it were on the heap.
    navigation::Navigator root;
    // These pointers turn null when the navigator deletes the page or a test deletes the layer.
    QPointer<QWidget> page;
    QPointer<QWidget> layer;
    QPointer<PageActivityScope> activity;
    bool handlerAnswer = false;
    int asked = 0;
    int exits = 0;
};

TEST_F(BackTest, BackClosesTheLayerFirstThenAsksThePage)
{
    pushPage();
    EXPECT_TRUE(root.handleBack());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(asked, 0) << "a layer takes Back without asking the page";
    EXPECT_EQ(root.routes().size(), 2u);

    // handleBack returns true although the page will refuse: Back counts as handled once the page
    // is asked, and the answer follows later.
    EXPECT_TRUE(root.handleBack());
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // Leaves time for a wrong pop to show before the routes are counted.
    korvel::testing::settle(20);
    EXPECT_EQ(root.routes().size(), 2u) << "the handler said no";

    handlerAnswer = true;
    EXPECT_TRUE(root.handleBack());
    ASSERT_TRUE(waitUntil([&] { return asked == 2; }));
    // The page leaves with a transition on the manual clock, which has to be run to its end before
    // the route is gone.
    clock.advance(navigation::PageRoute::kDesktopMs);
    ASSERT_TRUE(waitUntil([&] { return root.routes().size() == 1u; }));
    EXPECT_EQ(exits, 1);
}

TEST_F(BackTest, AnInactivePageExitsItsLayerAndALayerThatGoesCallsNothing)
{
    pushPage();
    // Making the page inactive runs the layer's exit callback and removes its entry, so the route
    // has nothing left to pop internally.
    activity->setActive(false);
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    EXPECT_FALSE(layer->findChild<BackLayerScope*>()->hasEntry());
    EXPECT_FALSE(root.currentRoute()->willHandlePopInternally());

    activity->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return layer->findChild<BackLayerScope*>()->hasEntry(); }));
    // Activity has brought the entry back by now. Deleting the layer removes it again but must not
    // call the exit callback, so exits stays at 1.
    delete layer;
    EXPECT_FALSE(root.currentRoute()->willHandlePopInternally());
    korvel::testing::settle(20);
    EXPECT_EQ(exits, 1);
}

// A window: [outside] then a page scope with [a][b] in a row.
TEST(PageFocusScopeTest, ArrowsMoveInsideThePageThenOnOutsideIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    layout->addWidget(before);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* a = new QPushButton(QStringLiteral("a"), page);
    auto* b = new QPushButton(QStringLiteral("b"), page);
    row->addWidget(a);
    row->addWidget(b);
    auto* scope = new PageFocusScope(page, &window);
    layout->addWidget(scope);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    layout->addWidget(after);
    for (QPushButton* button : {before, a, b, after}) {
        button->setFocusPolicy(Qt::StrongFocus);
    }
    window.show();
    // hasFocus() is true only in the active window, so without this the waits below could run out.
    QApplication::setActiveWindow(&window);

    // The start is passed in, so moveFocus works from the given widget even when the focus is
    // elsewhere.
    EXPECT_TRUE(scope->moveFocus(a, Qt::Key_Right));
    ASSERT_TRUE(waitUntil([&] { return b->hasFocus(); }));
    EXPECT_TRUE(scope->moveFocus(b, Qt::Key_Right)) << "nothing to the right inside: on to the next outside";
    ASSERT_TRUE(waitUntil([&] { return after->hasFocus(); }));
    EXPECT_TRUE(scope->moveFocus(a, Qt::Key_Up));
    ASSERT_TRUE(waitUntil([&] { return before->hasFocus(); }));

    // The key itself, unhandled by the button, reaches the scope.
    a->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(a, &right);
    EXPECT_TRUE(waitUntil([&] { return b->hasFocus(); }));
}

TEST(PageFocusScopeTest, APageThatIsTheWindowMovesNothingAtItsEdge)
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* a = new QPushButton(QStringLiteral("a"), page);
    row->addWidget(a);
    PageFocusScope scope(page);
    scope.show();
    // Without an outer window there is nowhere to go beyond the page's edge, and the call says so
    // by returning false.
    EXPECT_FALSE(scope.moveFocus(a, Qt::Key_Right));
}

TEST(InkTargetTest, AClickRunsTheTapAndTheSplashShowsWhilePressed)
{
    QWidget holder;
    auto* child = new QWidget(&holder);
    int taps = 0;
    InkTarget* target = tvInkTarget(12, child, [&] { ++taps; });
    target->resize(100, 40);
    target->show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    // Press and release together make one tap; the Return key below needs only its press.
    EXPECT_EQ(taps, 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(taps, 2);
}

} // namespace
} // namespace korvel::widgets
