/*
 * Tests the home screen's two layouts, its page switching and its handling of back, through a real
 * container and root navigator. Tests change the current page label or the view width in the
 * container, and the home widgets are expected to follow before the next line runs. Taps and keys
 * on the tab bar go the other way: they change the label, and the page follows from that. Pages
 * are plain labels built on demand, so a test can tell by pointer or text whether one was kept or
 * rebuilt.
 */
#include "shell/home_page.h"

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "pages/screen/window_routes.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"
#include "shell/navigation_items.h"
#include "shell/navigation_rail.h"
#include "state/container.h"
#include "util/detached.h"
#include "widgets/page_scope.h"
#include "widgets/tab_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

// A home screen inside a root navigator, as the route table makes it: pages are labels that show their page's name.
struct HomeFixture {
    // Declared ahead of the container and the root navigator, because members are destroyed in
    // reverse: the navigator and the widgets it holds go while the clock and container still
    // exist.
    ManualClock clock;
    int built = 0;
    state::Container container{QList<state::Override>{providers::navigationItemsSourceProvider.overrideWithValue(
        providers::NavigationItemsSource(navigationItemsSource([this](PageLabel label, QWidget* parent) -> QWidget* {
            ++built;
            return new QLabel(enumName(label), parent);
        })))}};
    // Counts calls of the callback given to the home page for closing the window. Nothing is
    // really closed, so tests can go on looking at the widgets.
    int closes = 0;
    navigation::Navigator root{nullptr, clock};
    // Becomes null by itself if the home page is deleted, which lets the back tests prove that the
    // home route was not popped.
    QPointer<HomePage> home;

    // The width is put in the container before the home page is built, so that it starts in the
    // right layout instead of switching to it. The default of 750 gives the wide one.
    explicit HomeFixture(int width = 750)
    {
        setWidth(width);
        root.resize(width, 600);
        auto builder = [this](QWidget* parent) -> QWidget* {
            auto* pages = new HomePageView(container, clock);
            home = new HomePage(
                container, pages, pages,
                [this](PageLabel label) { container.notifier(providers::currentPageLabelProvider).setState(label); },
                [this]() -> QCoro::Task<> {
                    ++closes;
                    co_return;
                },
                parent);
            return home.data();
        };
        detached(root.push(new navigation::PageRoute(builder, false, screen::routes::home)), &root);
        root.show();
    }

    // Changes both the view size in the container and the navigator's real size, so that code
    // reading either one sees the same width. The height stays at 600.
    void setWidth(int width)
    {
        container.notifier(providers::viewSizeProvider).setState(Size{static_cast<double>(width), 600});
        root.resize(width, 600);
    }
    void toPage(PageLabel label) { container.notifier(providers::currentPageLabelProvider).setState(label); }
    HomePageView& pages() const { return *home->pageView(); }
    // Null when the label has no slot, as for connections, which is not among the navigation
    // items.
    QWidget* content(PageLabel label) const
    {
        HomePageSlot* slot = pages().slot(label);
        return slot ? slot->content() : nullptr;
    }
    // Null in the wide layout, so tests must check it after narrowing and fetch it again after
    // each switch.
    widgets::IosLiquidTabBar* tabBar() const { return home->content()->tabBar(); }
    // Asks for the rail's own hidden flag rather than isVisible(), whose answer would also depend
    // on the ancestors being shown.
    bool railShown() const { return !home->sidebar()->rail()->isHidden(); }
};

TEST(HomePage, TheBreakpointSwitchesRailAndTabBarAndKeepsThePageAndItsState)
{
    HomeFixture f(750);
    f.toPage(PageLabel::profile);
    EXPECT_TRUE(f.railShown());
    EXPECT_EQ(f.tabBar(), nullptr);
    ASSERT_EQ(f.pages().shownLabel(), PageLabel::profile);
    auto* profile = qobject_cast<QLabel*>(f.content(PageLabel::profile));
    ASSERT_NE(profile, nullptr);
    // Something the page holds that a rebuilt page would not.
    profile->setText(QStringLiteral("kept"));

    // 601 is still wide; 600 is the mobile layout.
    f.setWidth(601);
    EXPECT_TRUE(f.railShown());
    EXPECT_EQ(f.tabBar(), nullptr);
    f.setWidth(600);
    EXPECT_FALSE(f.railShown());
    ASSERT_NE(f.tabBar(), nullptr);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::profile);
    // Comparing pointers proves that the same widget moved across the breakpoint; the text below
    // proves that its state came along.
    EXPECT_EQ(f.content(PageLabel::profile), profile);
    EXPECT_EQ(profile->text(), QStringLiteral("kept"));
    // The same destinations as the rail: home, plans, my profile; the profile tab chosen.
    const NavigationState state = f.container.read(providers::navigationStateProvider);
    ASSERT_EQ(state.navigationItems.size(), 3);
    EXPECT_EQ(f.tabBar()->currentIndex(), 2);
    // Pinned across the bottom edge, with the pages kept clear of it.
    QWidget* content = f.home->content();
    // QRect::bottom() is top + height - 1, so a bar ending exactly at the edge of a content 600
    // high reports 599.
    EXPECT_EQ(f.tabBar()->geometry().bottom(), content->height() - 1);
    EXPECT_EQ(f.tabBar()->width(), content->width());
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), HomeContent::kTabBarPadding);

    f.setWidth(900);
    EXPECT_TRUE(f.railShown());
    // A widget released with deleteLater() goes only when its deferred delete is delivered. No
    // event loop runs here, so those events are flushed by hand before the bar is expected to be
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.tabBar(), nullptr);
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), 0);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::profile);
    EXPECT_EQ(f.content(PageLabel::profile), profile);
}

TEST(HomePage, TheTabBarSwitchesPagesAndFollowsTheLabel)
{
    HomeFixture f(500);
    ASSERT_NE(f.tabBar(), nullptr);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::dashboard);
    // Items count from 0, so 1 is plans. The tap has to reach the label in the container as well
    // as the view, since others follow the label.
    f.tabBar()->tapTab(1);
    EXPECT_EQ(f.container.read(providers::currentPageLabelProvider), PageLabel::plans);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::plans);
    EXPECT_EQ(f.tabBar()->currentIndex(), 1);
    // Elsewhere (the rail, another screen) the label changes: the bar follows.
    f.toPage(PageLabel::profile);
    EXPECT_EQ(f.tabBar()->currentIndex(), 2);

    // The keyboard on the bar moves to the neighbouring tab, never past the ends.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // From profile at index 2, left gives 1, which is plans. The first right gives 2 again, and
    // the second has nowhere to go and leaves it at 2.
    QApplication::sendEvent(f.tabBar(), &left);
    EXPECT_EQ(f.container.read(providers::currentPageLabelProvider), PageLabel::plans);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(f.tabBar(), &right);
    QApplication::sendEvent(f.tabBar(), &right);
    EXPECT_EQ(f.container.read(providers::currentPageLabelProvider), PageLabel::profile);
}

// The label and the shown page may differ: a label without a navigation item is stored, but the
// view keeps its last page and makes no slot for it.
TEST(HomePage, ALabelOutsideTheItemsLeavesThePageWhereItIs)
{
    HomeFixture f(750);
    f.toPage(PageLabel::plans);
    ASSERT_EQ(f.pages().shownLabel(), PageLabel::plans);
    // Connections lives in the tools view, not in the navigation.
    f.toPage(PageLabel::connections);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::plans);
    EXPECT_EQ(f.pages().slot(PageLabel::connections), nullptr);

    // A change of the items' number brings the view back to the current label when it is there.
    AppSettingProps settings = f.container.read(providers::appSettingProvider);
    // Adds logs to the wide layout's items. The current label is still connections, which has no
    // item even now, so the changed count must not move the view off plans.
    settings.openLogs = true;
    f.container.notifier(providers::appSettingProvider).setState(settings);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::plans);
    f.toPage(PageLabel::logs);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::logs);
    // Narrowed, logs is no page of the navigation any more: the view stays.
    f.setWidth(400);
    EXPECT_EQ(f.pages().shownLabel(), PageLabel::logs);
}

TEST(HomePage, PagesAreBuiltOnceAndOnlyTheCurrentOneIsActive)
{
    HomeFixture f(750);
    f.toPage(PageLabel::plans);
    f.toPage(PageLabel::dashboard);
    f.toPage(PageLabel::plans);
    // Two builds for four page changes, counting the first showing of dashboard: one for dashboard
    // and one for plans. Going back to either reuses its widget.
    EXPECT_EQ(f.built, 2);
    EXPECT_TRUE(widgets::PageActivityScope::isActiveOf(f.content(PageLabel::plans)));
    EXPECT_FALSE(widgets::PageActivityScope::isActiveOf(f.content(PageLabel::dashboard)));
    f.toPage(PageLabel::connections);
    // Activity follows the label, not the view: plans stays on show while the label is
    // connections, yet it no longer counts as active.
    EXPECT_FALSE(widgets::PageActivityScope::isActiveOf(f.content(PageLabel::plans)));
    f.toPage(PageLabel::dashboard);
    EXPECT_TRUE(widgets::PageActivityScope::isActiveOf(f.content(PageLabel::dashboard)));
}

TEST(HomePage, WideLayoutsGivePagesTheirOwnNavigatorAndTheMobileOneDoesNot)
{
    HomeFixture f(750);
    QWidget* dashboard = f.content(PageLabel::dashboard);
    ASSERT_NE(dashboard, nullptr);
    navigation::Navigator* own = navigation::Navigator::of(dashboard);
    ASSERT_NE(own, nullptr);
    // The navigator found by walking up from the page is the slot's own, and its parent is the
    // root. Back relies on this chain to try the page's screens first.
    EXPECT_EQ(own, f.pages().slot(PageLabel::dashboard)->navigator());
    EXPECT_EQ(own->parentNavigator(), &f.root);

    // A secondary screen opened by the page stays inside it.
    auto* sub = new QLabel(QStringLiteral("sub"));
    // The label starts without a parent and gets one only when the route's builder runs. From then
    // on its parent deletes it.
    detached(own->push(new navigation::PageRoute(
                 [sub](QWidget* parent) {
                     sub->setParent(parent);
                     return sub;
                 },
                 false)),
             own);
    EXPECT_TRUE(f.pages().slot(PageLabel::dashboard)->isAncestorOf(sub));

    // The mobile layout has none: the page's navigator is the root one, and what it had open is gone.
    const QPointer<QLabel> subGuard(sub);
    f.setWidth(500);
    EXPECT_EQ(f.pages().slot(PageLabel::dashboard)->navigator(), nullptr);
    // The dashboard widget is the one fetched at the start. It must outlive the navigator that
    // held it, while the screen opened above it is deleted with that navigator.
    EXPECT_EQ(navigation::Navigator::of(dashboard), &f.root);
    EXPECT_TRUE(subGuard.isNull());
    EXPECT_TRUE(widgets::PageActivityScope::isActiveOf(dashboard));
    f.setWidth(700);
    EXPECT_EQ(navigation::Navigator::of(dashboard), f.pages().slot(PageLabel::dashboard)->navigator());
    // isVisibleTo() asks whether the page would show if the home page did, so a page left hidden
    // after moving into the new navigator is caught.
    EXPECT_TRUE(dashboard->isVisibleTo(f.home));
}

// Back on the home screen, as the system back and Escape deliver it (the root navigator's handleBack).
TEST(HomePage, BackClosesWhatThePageOpenedElseClosesTheWindow)
{
    struct Case {
        const char* name;
        int width;
        bool subPageInPage; // a screen opened inside the current page's own navigator
        bool routeOnRoot;   // a screen pushed over the home route
        // How often the close callback must run for one back: 1 if nothing was open, 0 if back was
        // used up by closing a screen.
        int closes;
    };
    const Case cases[] = {
        {"wide, nothing open", 750, false, false, 1},
        {"wide, a screen inside the page", 750, true, false, 0},
        {"mobile, nothing open", 500, false, false, 1},
        {"mobile, a screen over home", 500, false, true, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fixture, so closes starts at 0 and no screen is left over from
        // the case before.
        SCOPED_TRACE(c.name);
        HomeFixture f(c.width);
        f.toPage(PageLabel::plans);
        QPointer<QLabel> sub;
        if (c.subPageInPage) {
            navigation::Navigator* own = f.pages().slot(PageLabel::plans)->navigator();
            ASSERT_NE(own, nullptr);
            sub = new QLabel(QStringLiteral("sub"));
            // The builder takes a plain pointer, while the QPointer stays outside to show
            // afterwards whether the popped screen was deleted.
            QLabel* raw = sub;
            detached(own->push(new navigation::PageRoute(
                         [raw](QWidget* parent) {
                             raw->setParent(parent);
                             return raw;
                         },
                         false)),
                     own);
        }
        if (c.routeOnRoot) {
            detached(f.root.push(new navigation::PageRoute(
                         [](QWidget* parent) { return new QLabel(QStringLiteral("over"), parent); }, false)),
                     &f.root);
            f.clock.advance(1000);
        }
        f.root.handleBack();
        // Time stands still unless advanced, so this lets whatever back timed on the clock run out
        // before the routes are counted.
        f.clock.advance(1000);
        EXPECT_EQ(f.closes, c.closes);
        EXPECT_FALSE(f.home.isNull());
        // Only home is left in each case. With a screen over home the count goes from 2 to 1; in
        // the others it was 1 and back must not pop it.
        EXPECT_EQ(f.root.routes().size(), 1U);
        EXPECT_EQ(f.root.routes().front()->widget()->isAncestorOf(f.home), true);
        if (c.subPageInPage) {
            EXPECT_FALSE(f.pages().slot(PageLabel::plans)->navigator()->canPop());
            EXPECT_TRUE(sub.isNull());
        }
    }
}

TEST(HomePage, EscapeOnAPageIsBack)
{
    HomeFixture f(750);
    QWidget* dashboard = f.content(PageLabel::dashboard);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the page's own navigator, not to the root. With nothing to pop there it must
    // travel on to the home page's close callback, and the home page must survive.
    QApplication::sendEvent(f.pages().slot(PageLabel::dashboard)->navigator(), &escape);
    EXPECT_EQ(f.closes, 1);
    EXPECT_FALSE(f.home.isNull());
    EXPECT_NE(dashboard, nullptr);
}

TEST(NavigationItems, LabelsFollowTheCatalogueAndTheProfileItsDescription)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, QStringLiteral("US")});
    // The builder may return null because only the labels are read and no page is built.
    const auto source = navigationItemsSource([](PageLabel, QWidget*) -> QWidget* { return nullptr; });
    const QList<NavigationItem> items = source(true, true, true);
    QHash<int, QString> labels;
    for (const NavigationItem& item : items) {
        labels.insert(static_cast<int>(item.label), navigationLabel(item));
    }
    // value() gives an empty string for a missing key, so an item absent from the list fails here
    // too.
    EXPECT_EQ(labels.value(static_cast<int>(PageLabel::profile)), QStringLiteral("My Profile"));
    EXPECT_EQ(labels.value(static_cast<int>(PageLabel::dashboard)), QStringLiteral("Home"));
    EXPECT_EQ(labels.value(static_cast<int>(PageLabel::connections)), QStringLiteral("Connections"));
}

} // namespace
} // namespace korvel::shell
