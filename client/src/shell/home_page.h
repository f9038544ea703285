#pragma once

// The home screen (screen::routes::home): every top-level page in one page view that jumps to the page of the current page label,
// framed by the navigation rail in the wide layouts and by the floating tab bar in the mobile one (600 pixels of
// width or less). A page, once built, stays alive and is told whether it is the current one; in the wide layouts it
// has a navigator of its own, so secondary screens it opens stay inside it. Back on the home screen closes what the
// current page opened, else closes or hides the window; it never leaves the home route.

#include "async/clock.h"
#include "enum/enum.h"
#include "models/app_state.h"
#include "navigation/navigator.h"
#include "widgets/page_scope.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvel::state {
class Container;
}

namespace korvel::widgets {
class IosLiquidTabBar;
}

namespace korvel::shell {

class AppSidebarContainer;

// One top-level page: its content in a focus scope, its activity flag, and in the wide layouts its own navigator.
class HomePageSlot : public QWidget {
    Q_OBJECT
public:
    HomePageSlot(PageLabel label, const NavigationItem& item, Clock& clock, bool navigated, QWidget* parent = nullptr);

    PageLabel label() const { return _label; }
    // The page's own content as its builder made it.
    QWidget* content() const { return _content; }
    // The page's own navigator; null in the mobile layout.
    navigation::Navigator* navigator() const { return _navigator; }
    widgets::PageActivityScope* activity() const { return _activity; }
    // Gives the page a navigator of its own (wide layouts) or takes it away (mobile; what it had open is closed).
    // The content itself moves along and keeps its state.
    void setNavigated(bool navigated);

private:
    // Where the content lies: the navigator's first page, or this widget.
    QWidget* contentHost() const;
    void place();

    const PageLabel _label;
    Clock& _clock;
    QVBoxLayout* _layout;
    widgets::PageActivityScope* _activity; // child
    QPointer<navigation::Navigator> _navigator;
    QPointer<QWidget> _routeHost;             // the navigator's first page
    QPointer<widgets::PageFocusScope> _focus; // holds the content
    QWidget* _content = nullptr;
};

// The page view over the current navigation items: pages are built when first shown and kept; the view jumps,
// never scrolls. A label that is not among the items leaves the view where it is.
class HomePageView : public QStackedWidget {
    Q_OBJECT
public:
    HomePageView(state::Container& container, Clock& clock, QWidget* parent = nullptr);

    // The label of the page shown; none before a page was built.
    std::optional<PageLabel> shownLabel() const;
    HomePageSlot* slot(PageLabel label) const;
    HomePageSlot* currentSlot() const;

private:
    void onState(const NavigationState& state);
    // Shows the page of label when an item has it; with nothing shown yet, the first item's.
    void toPage(PageLabel label, const QList<NavigationItem>& items);

    state::Container& _container;
    Clock& _clock;
    QHash<int, HomePageSlot*> _slots;
    PageLabel _lastLabel = PageLabel::dashboard;
    qsizetype _lastCount = 0;
    bool _mobile = false;
};

// The page area of the home screen: in the mobile layout the pages with 70 pixels kept free at the bottom, and the
// tab bar pinned across the bottom edge; in the wide layouts the pages alone.
class HomeContent : public QWidget {
    Q_OBJECT
public:
    using PageSwitch = std::function<void(PageLabel label)>;

    static constexpr int kTabBarPadding = 70;

    // area: the pages (or what wraps them), owned from here on; container: not owned; toPage switches the page.
    HomeContent(QWidget* area, state::Container& container, PageSwitch toPage, QWidget* parent = nullptr);

    // The tab bar; null in the wide layouts.
    widgets::IosLiquidTabBar* tabBar() const { return _tabBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onState(const NavigationState& state);
    void placeTabBar();

    state::Container& _container;
    const PageSwitch _toPage;
    QVBoxLayout* _layout;
    widgets::IosLiquidTabBar* _tabBar = nullptr; // child
    // What the bar shows: icon and label per item, and the items' labels.
    QStringList _shown;
    QList<PageLabel> _labels;
};

class HomePage : public QWidget {
    Q_OBJECT
public:
    using PageSwitch = std::function<void(PageLabel label)>;
    // Closes or hides the window as the settings say (minimise on exit) or ends the client.
    using CloseHandler = std::function<QCoro::Task<>()>;

    // pages: the page view; area: pages itself or what wraps it (the loading overlay). Both become children.
    HomePage(state::Container& container, HomePageView* pages, QWidget* area, PageSwitch toPage,
             CloseHandler handleClose, QWidget* parent = nullptr);

    AppSidebarContainer* sidebar() const { return _sidebar; }
    HomeContent* content() const { return _content; }
    HomePageView* pageView() const { return _pages; }

    // A Back request that reached the home route: the current page's own navigator pops when it can, else the
    // window closes or hides. Always false: the home route itself is never left this way.
    static QCoro::Task<bool> handleBack(HomePage* page);

private:
    state::Container& _container;
    HomePageView* _pages;
    HomeContent* _content;
    AppSidebarContainer* _sidebar;
    const CloseHandler _handleClose;
};

} // namespace korvel::shell
