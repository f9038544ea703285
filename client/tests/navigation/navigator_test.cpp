/*
 * Drives a stack of routes through pushes, replacements, pops, Back and nested navigators, and
 * checks both the stack and the result each pusher receives. The fixture puts a root navigator
 * with five named pages into an 800 by 600 window and pushes "home", so a test begins with a stack
 * of one. The stack changes during the call itself, while a push's result may need the event loop,
 * so tests wait for done with waitUntil before they read value. Transitions follow a clock that
 * the tests move by hand, so a test has to advance it past a transition before it checks the
 * resting state.
 */
#include "navigation/navigator.h"
#include "navigation/cover_watch.h"
#include "navigation/modal_route.h"
#include "navigation/page_route.h"

#include "base/errors.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvel::navigation {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;

// The tests' own route names.
RouteName named(const char* text) { return RouteName(QString::fromLatin1(text)); }

// A page with a label naming it; its widget is a plain container the test can put scopes and navigators into.
class TestPage : public Route {
public:
    // The callback runs from createWidget, where a test stores pointers to the widgets it adds.
    // The tests use those pointers right after start(push(...)), so they rely on the widget being
    // built during the push.
    explicit TestPage(QString name, std::function<void(QWidget*)> fill = {})
        : Route(RouteName(std::move(name))), _fill(std::move(fill))
    {
    }

protected:
    QWidget* createWidget(QWidget* host) override
    {
        auto* page = new QWidget(host);
        // The callbacks reach this layout through widget->layout(), so it has to exist before
        // _fill runs.
        auto* layout = new QVBoxLayout(page);
        auto* edit = new QLineEdit(page);
        layout->addWidget(edit);
        if (_fill) {
            _fill(page);
        }
        return page;
    }

private:
    std::function<void(QWidget*)> _fill;
};

// Lists the stack from the bottom up, so the first route comes first and the current one last.
QStringList names(const Navigator& navigator)
{
    QStringList out;
    for (const Route* route : navigator.routes()) {
        out << route->name().text();
    }
    return out;
}

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest() : root(&window, clock)
    {
        window.resize(800, 600);
        root.resize(800, 600);
        for (const char* name : {"home", "a", "b", "c", "detail"}) {
            // The lambda keeps the pointer to a string literal, which outlives the loop, so the
            // factory can run at any later time.
            root.define(named(name), [name](const QVariant&) { return new TestPage(name); });
        }
        started.push_back(start(root.pushNamed(named("home"))));
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Sends Esc to the focused widget of the top route, or to the navigator when nothing has focus.
    void pressEscape()
    {
        // The focus may be absent or lie outside this navigator, and in both cases the key goes to
        // the navigator itself. sendEvent delivers before it returns, so callers can check the
        // stack on the next line.
        QWidget* target = QApplication::focusWidget();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target && root.isAncestorOf(target) ? target : &root, &escape);
    }

    void pressMouseBack()
    {
        // The press goes to the page's widget and not to the navigator, so it also shows that the
        // button works from within a page.
        QWidget* target = root.currentRoute()->widget();
        QMouseEvent back(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::BackButton,
                         Qt::BackButton, Qt::NoModifier);
        QApplication::sendEvent(target, &back);
    }

    // Members are destroyed in reverse order. The navigator therefore goes before the window that
    // is its parent and before the clock it was given; were the window declared after it, the
    // window would delete a member as its child.
    ManualClock clock;
    QWidget window;
    Navigator root;
    std::vector<std::shared_ptr<korvel::testing::Pending<RouteResult>>> started;
};

TEST_F(NavigatorTest, PushedRouteGivesThePoppedValueToItsPusher)
{
    auto detail = start(root.pushNamed(named("detail")));
    root.pop(QVariant(42));
    ASSERT_TRUE(waitUntil([&] { return detail->done; }));
    // The pending value is an optional around RouteResult. The outer level says whether the push
    // has finished, the inner one whether the route returned a value.
    EXPECT_EQ(detail->value, RouteResult(QVariant(42)));

    auto dismissed = start(root.pushNamed(named("detail")));
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return dismissed->done; }));
    // A filled outer optional with an empty result inside: the route has finished but gave no
    // value, which is what Back leads to.
    EXPECT_EQ(dismissed->value, std::optional<RouteResult>(RouteResult()));
}

TEST_F(NavigatorTest, UnknownRouteNameFails) { EXPECT_THROW(root.createNamed(named("nowhere")), InvalidArgument); }

TEST_F(NavigatorTest, ReplaceAndRemoveUntilCompleteTheRoutesTheyDrop)
{
    auto a = start(root.pushNamed(named("a")));
    // The second argument is the result for the route being replaced, not for the new one: "a"
    // completes with "replaced" while "b" takes its place.
    auto b = start(root.pushReplacement(root.createNamed(named("b")), QVariant(QStringLiteral("replaced"))));
    EXPECT_EQ(names(root), (QStringList{"home", "b"}));
    ASSERT_TRUE(waitUntil([&] { return a->done; }));
    EXPECT_EQ(a->value, RouteResult(QVariant(QStringLiteral("replaced"))));

    start(root.pushNamed(named("c")));
    // The stack is home, b, c at this point. Routes are dropped from the top until the predicate
    // accepts one, so c and b go, home stays, and detail lands on it. With no value to hand over,
    // b completes with an empty result.
    auto detail = start(root.pushAndRemoveUntil(root.createNamed(named("detail")),
                                                [](const Route& r) { return r.name().text() == "home"; }));
    EXPECT_EQ(names(root), (QStringList{"home", "detail"}));
    ASSERT_TRUE(waitUntil([&] { return b->done; }));
    EXPECT_EQ(b->value, std::optional<RouteResult>(RouteResult()));

    root.popUntil([](const Route& r) { return r.name().text() == "home"; });
    EXPECT_EQ(names(root), (QStringList{"home"}));
    ASSERT_TRUE(waitUntil([&] { return detail->done; }));
}

TEST_F(NavigatorTest, OpaqueRouteHidesThePageBelowOnceItIsIn)
{
    QWidget* home = root.currentRoute()->widget();
    start(root.push(new PageRoute([](QWidget* parent) { return new QLabel(QStringLiteral("desktop"), parent); }, false,
                                  named("page"))));
    // Halfway in, the new page is still partly transparent, so hiding home now would leave a gap
    // behind it. The bound of 0.3 leaves slack, so the check does not hang on the exact curve.
    clock.advance(PageRoute::kDesktopMs / 2);
    EXPECT_TRUE(home->isVisible()) << "still fading in";
    EXPECT_GT(root.currentRoute()->animationValue(), 0.3);
    clock.advance(PageRoute::kDesktopMs);
    EXPECT_FALSE(home->isVisible());

    root.pop();
    EXPECT_TRUE(home->isVisible()) << "shown again as the page leaves";
    // The route is off the stack, but its widget lives on for the exit transition. Home holds a
    // line edit and no label, so the label found is the one leaving. QPointer turns null when the
    // widget is deleted, which lets the test poll for it.
    QPointer<QWidget> leaving = root.findChild<QLabel*>();
    ASSERT_TRUE(leaving);
    // Frames fall on the transition's frame period, so the last one may come a little after its duration.
    clock.advance(2 * PageRoute::kDesktopMs);
    // Deleted on the event loop's next turn once faded out.
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull(); })) << "gone once faded out";
}

TEST_F(NavigatorTest, MobilePageSlidesThePageBelowOutAndBackAgain)
{
    auto page = [](const char* text) {
        return [text](QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); };
    };
    start(root.push(new PageRoute(page("first"), true)));
    // Twice the duration lets the transition settle whatever its frame period. A page at rest
    // carries no effect, so it is painted directly.
    clock.advance(2 * PageRoute::kMobileMs);
    QWidget* first = root.currentRoute()->widget();
    EXPECT_EQ(first->graphicsEffect(), nullptr) << "at rest";

    start(root.push(new PageRoute(page("second"), true)));
    clock.advance(PageRoute::kMobileMs / 2);
    // The effect is looked up on the first page, not on the new top route, since both pages take
    // part in the motion.
    const auto* out = qobject_cast<TransitionEffect*>(first->graphicsEffect());
    ASSERT_NE(out, nullptr) << "the page below moves with the new one";
    EXPECT_LT(out->shift().x(), 0) << "out the other way";
    EXPECT_EQ(out->opacity(), 0.0) << "faded out within the first part of the motion";

    // The pop comes halfway through the push, so the motion turns round before it was complete.
    // The first page still has to lose its effect at the end.
    root.pop();
    clock.advance(2 * PageRoute::kMobileMs);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->graphicsEffect(), nullptr) << "back at rest once the page above has left";
}

TEST_F(NavigatorTest, EscapeAndMouseBackAreBack)
{
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse back button" : "Escape");
        start(root.pushNamed(named("a")));
        clock.advance(1000);
        mouse ? pressMouseBack() : pressEscape();
        EXPECT_EQ(names(root), (QStringList{"home"}));
    }
    EXPECT_FALSE(root.handleBack()) << "the first route leaves Back to the window";
}

// A widget on the page of a nested navigator is covered by a route over its page or over the page that holds the
// navigator, and uncovered when those go.
TEST_F(NavigatorTest, ACoverWatchTellsOfRoutesOverTheWidgetsPageInEveryNavigatorAroundIt)
{
    Navigator* nested = nullptr;
    start(root.push(new TestPage(QStringLiteral("page"), [&](QWidget* widget) {
        nested = new Navigator(widget, clock);
        // The navigator has no size of its own to offer the page's layout, so the test gives it
        // one.
        nested->setMinimumSize(200, 200);
        widget->layout()->addWidget(nested);
    })));
    QWidget* watched = nullptr;
    start(nested->push(new TestPage(QStringLiteral("inner"), [&](QWidget* widget) {
        watched = new QLabel(QStringLiteral("glow"), widget);
        widget->layout()->addWidget(watched);
    })));
    clock.advance(1000);
    ASSERT_TRUE(watched);
    auto* watch = new CoverWatch(watched);
    // Records changes only. The watch starts uncovered and says nothing of that, so the four later
    // changes make the whole list.
    QList<bool> told;
    QObject::connect(watch, &CoverWatch::coveredChanged, [&](bool covered) { told << covered; });
    EXPECT_FALSE(watch->covered());

    start(nested->push(new TestPage(QStringLiteral("over inner"))));
    // The clock has not moved since the push: a widget counts as covered from the push itself, not
    // from the end of the transition. The same holds for the pops below.
    EXPECT_TRUE(watch->covered());
    nested->pop();
    EXPECT_FALSE(watch->covered());
    start(root.pushNamed(named("detail")));
    EXPECT_TRUE(watch->covered());
    root.pop();
    EXPECT_FALSE(watch->covered());
    EXPECT_EQ(told, (QList<bool>{true, false, true, false}));
}

// Back goes through: pop scopes of the top route, its local history, the nested navigator inside it, the route.
TEST_F(NavigatorTest, BackPeelsTheLayersInOrder)
{
    QStringList log;
    PopScope* scope = nullptr;
    Navigator* nested = nullptr;
    auto* page = new TestPage(QStringLiteral("page"), [&](QWidget* widget) {
        scope = new PopScope(
            widget, false, [&](bool didPop, const RouteResult&) { log << (didPop ? "page popped" : "page refused"); });
        nested = new Navigator(widget, clock);
        nested->setMinimumSize(200, 200);
        widget->layout()->addWidget(nested);
    });
    start(root.push(page));
    clock.advance(1000);
    start(nested->push(new TestPage(QStringLiteral("inner root"))));
    start(nested->push(new TestPage(QStringLiteral("inner"))));
    // The entries live on the test's stack and report through their callbacks when they are
    // removed. The order in which they are added matters, since Back takes the latest first.
    LocalHistoryEntry search([&] { log << "search closed"; });
    LocalHistoryEntry selection([&] { log << "selection cleared"; });
    page->addLocalHistoryEntry(&search);
    page->addLocalHistoryEntry(&selection);
    clock.advance(1000);

    struct Step {
        const char* expectLog;
        QStringList rootStack;
        QStringList nestedStack;
    };
    // Three presses in a row. The first takes "inner" off the nested navigator and logs nothing.
    // The nested navigator then has one route left and keeps it, so the second and third reach the
    // page's scope, which refuses them without changing either stack.
    const Step steps[] = {
        {"", {"home", "page"}, {"inner root"}},             // the nested page goes first
        {"page refused", {"home", "page"}, {"inner root"}}, // the page's scope refuses, local history stays
        {"page refused", {"home", "page"}, {"inner root"}},
    };
    for (const Step& step : steps) {
        // Cleared before each press, so the log holds just what that press caused.
        log.clear();
        pressEscape();
        EXPECT_EQ(log.join(','), QString::fromLatin1(step.expectLog));
        EXPECT_EQ(names(root), step.rootStack);
        EXPECT_EQ(names(*nested), step.nestedStack);
    }

    scope->setCanPop(true);
    // With the scope open, each press removes one layer: the selection added last, then the
    // search, then the page itself. The lists are compared whole, so the scope's callback has to
    // stay silent while history entries are still being used up.
    const QStringList afterScope[] = {{"selection cleared"}, {"search closed"}, {"page popped"}};
    for (const QStringList& expected : afterScope) {
        log.clear();
        pressEscape();
        EXPECT_EQ(log, expected);
    }
    EXPECT_EQ(names(root), (QStringList{"home"}));
}

TEST_F(NavigatorTest, LocalHistoryEntryRemovedByItsOwnerIsNoLongerABackLayer)
{
    start(root.pushNamed(named("a")));
    int removed = 0;
    LocalHistoryEntry entry([&] { ++removed; });
    root.currentRoute()->addLocalHistoryEntry(&entry);
    // The owner closes the layer itself. The callback still runs, once, and the entry leaves the
    // route's history, so the next Back pops the route.
    entry.remove();
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(root.maybePop());
    EXPECT_EQ(names(root), (QStringList{"home"}));
}

TEST_F(NavigatorTest, PagePushedFromAWidgetOpensOnItsNearestNavigator)
{
    Navigator* nested = nullptr;
    start(root.push(new TestPage(QStringLiteral("shell"), [&](QWidget* widget) {
        nested = new Navigator(widget, clock);
        widget->layout()->addWidget(nested);
    })));
    start(nested->push(new TestPage(QStringLiteral("tab"))));
    // pushPage is given a widget and finds the navigator from there. The nested stack grows to tab
    // plus the new page, while the root keeps home and shell.
    auto result =
        start(pushPage(nested->currentRoute()->widget(), [](QWidget* parent) { return new QWidget(parent); }));
    EXPECT_EQ(nested->routes().size(), 2u);
    EXPECT_EQ(root.routes().size(), 2u);
    nested->pop(QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, RouteResult(QVariant(true)));
}

// A page's own navigator (a tab of the wide layout) defines no routes: a named route of the window opens in place.
TEST_F(NavigatorTest, NestedNavigatorOpensTheEnclosingNavigatorsNamedRoutesInPlace)
{
    Navigator* nested = nullptr;
    start(root.push(new TestPage(QStringLiteral("shell"), [&](QWidget* widget) {
        nested = new Navigator(widget, clock);
        widget->layout()->addWidget(nested);
    })));
    start(nested->push(new TestPage(QStringLiteral("tab"))));
    // The definition is looked up in the enclosing navigator, but the route goes onto the
    // navigator that was asked. A name that neither of them knows throws, as it does on the root.
    start(nested->pushNamed(named("detail")));
    EXPECT_EQ(names(*nested), (QStringList{"tab", "detail"}));
    EXPECT_EQ(names(root), (QStringList{"home", "shell"}));
    EXPECT_THROW(nested->createNamed(named("nowhere")), InvalidArgument);
}

TEST_F(NavigatorTest, MobileLayoutFollowsTheWindowWidth)
{
    // 600 is the widest mobile window and 601 the narrowest desktop one, so the pair pins the
    // boundary on both sides.
    for (auto [width, mobile] : {std::pair{600, true}, std::pair{601, false}}) {
        window.resize(width, 600);
        ASSERT_TRUE(waitUntil([&] { return window.width() == width; }));
        EXPECT_EQ(isMobileView(&root), mobile) << width;
        start(pushPage(&root, [](QWidget* parent) { return new QWidget(parent); }));
        // The cast is unchecked and relies on pushPage having put a PageRoute on top by the time
        // start returns. The route carries the layout as it was when pushed, and its enter
        // duration follows from that.
        auto* page = static_cast<PageRoute*>(root.currentRoute());
        EXPECT_EQ(page->mobile(), mobile);
        EXPECT_EQ(page->enterMs(), mobile ? PageRoute::kMobileMs : PageRoute::kDesktopMs);
        root.pop();
    }
}

TEST_F(NavigatorTest, DestroyedNavigatorCompletesItsRoutesWithNone)
{
    auto navigator = std::make_unique<Navigator>(&window, clock);
    start(navigator->push(new TestPage(QStringLiteral("first"))));
    auto second = start(navigator->push(new TestPage(QStringLiteral("second"))));
    // Neither route was popped. A pusher must not wait forever for a navigator that is gone, so
    // destruction completes the task with an empty result. Deleting it here also takes it out of
    // the window's children before the window goes.
    navigator.reset();
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->value, std::optional<RouteResult>(RouteResult()));
}

} // namespace
} // namespace korvel::navigation
