/*
 * Shows the page that the navigation state names, and changes pages only when that state changes.
 * HomePageView makes a slot for a label when it is first needed and keeps it, so a page survives
 * being switched away from. Outside the mobile view each slot holds its page in a navigator of its
 * own; in the mobile view the page sits directly in the slot and HomeContent lays a tab bar over
 * the bottom. HomePage joins these with the sidebar and sends a back request to the current page's
 * navigator, or else to the close handler.
 */
#include "shell/home_page.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "shell/navigation_items.h"
#include "shell/navigation_rail.h"
#include "shell/placeholder_page.h"
#include "state/container.h"
#include "util/detached.h"
#include "widgets/page_scope.h"
#include "widgets/tab_bar.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace korvel::shell {
namespace {

std::optional<qsizetype> itemIndex(const QList<NavigationItem>& items, PageLabel label)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].label == label) {
            return i;
        }
    }
    return std::nullopt;
}

QVBoxLayout* bareColumn(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

HomePageSlot::HomePageSlot(PageLabel label, const NavigationItem& item, Clock& clock, bool navigated, QWidget* parent)
    : QWidget(parent), _label(label), _clock(clock), _layout(bareColumn(this))
{
    setObjectName(QStringLiteral("homePage:") + enumName(label));
    _activity = new widgets::PageActivityScope(this, false);
    setNavigated(navigated);
    // Built inside its final place, so the page finds its navigator and activity while it is made.
    QWidget* host = contentHost();
    _content = item.builder ? item.builder(host) : new PlaceholderPage(enumName(label), host);
    _focus = new widgets::PageFocusScope(_content, host);
    place();
}

// The holder in the navigator's first route while there is one, otherwise the slot itself. The
// answer changes with _routeHost, and place() moves the page to match.
QWidget* HomePageSlot::contentHost() const { return _routeHost ? _routeHost.data() : const_cast<HomePageSlot*>(this); }

void HomePageSlot::place()
{
    // The constructor calls setNavigated() before the page is made, so there is nothing to place
    // yet; it calls place() again once there is.
    if (!_focus) {
        return;
    }
    QWidget* host = contentHost();
    if (_focus->parentWidget() != host) {
        _focus->setParent(host);
    }
    if (auto* layout = qobject_cast<QVBoxLayout*>(host->layout()); layout && layout->indexOf(_focus) < 0) {
        layout->addWidget(_focus);
    }
    // Qt hides a widget when it is given a new parent, so it must be shown again after a move.
    _focus->show();
}

void HomePageSlot::setNavigated(bool navigated)
{
    if (navigated == static_cast<bool>(_navigator)) {
        return;
    }
    if (navigated) {
        _navigator = new navigation::Navigator(this, _clock);
        _navigator->setObjectName(QStringLiteral("pageNavigator"));
        _layout->addWidget(_navigator);
        // Made after the page was on screen, it would otherwise stay hidden.
        _navigator->show();
        // The first page is an empty holder the content moves into; it never pops.
        auto builder = [this](QWidget* parent) -> QWidget* {
            auto* holder = new QWidget(parent);
            bareColumn(holder);
            _routeHost = holder;
            return holder;
        };
        auto* route = new navigation::PageRoute(builder, false,
                                                navigation::RouteName(QStringLiteral("page:") + enumName(_label)));
        // The builder sets _routeHost, and place() below relies on the push having run it;
        // otherwise the page would be put beside the navigator, in the slot.
        detached(_navigator->push(route), _navigator.data());
        place();
        return;
    }
    // Out of the navigator first: it takes its pages (and whatever the page had opened) with it.
    navigation::Navigator* navigator = _navigator;
    _navigator = nullptr;
    // With this cleared, contentHost() answers with the slot, so place() lifts the page out of the
    // holder before the navigator is deleted.
    _routeHost = nullptr;
    place();
    delete navigator;
}

HomePageView::HomePageView(state::Container& container, Clock& clock, QWidget* parent)
    : QStackedWidget(parent), _container(container), _clock(clock)
{
    setObjectName(QStringLiteral("homePageView"));
    const NavigationState now = container.read(providers::navigationStateProvider);
    // Must be set before toPage(), which uses it to decide whether the first slot gets a
    // navigator.
    _mobile = now.viewMode == ViewMode::mobile;
    _lastLabel = now.pageLabel;
    _lastCount = now.navigationItems.size();
    toPage(now.pageLabel, now.navigationItems);
    for (HomePageSlot* page : std::as_const(_slots)) {
        page->activity()->setActive(page->label() == now.pageLabel);
    }
    container.changes(providers::navigationStateProvider, this,
                      [this](const NavigationState& state) { onState(state); });
}

// Can differ from the state's label: a label without an item leaves the earlier page, or the first
// item's, on show.
std::optional<PageLabel> HomePageView::shownLabel() const
{
    if (const HomePageSlot* page = currentSlot()) {
        return page->label();
    }
    return std::nullopt;
}

// Null for a label whose page has not been made yet.
HomePageSlot* HomePageView::slot(PageLabel label) const { return _slots.value(static_cast<int>(label)); }

HomePageSlot* HomePageView::currentSlot() const { return qobject_cast<HomePageSlot*>(currentWidget()); }

void HomePageView::onState(const NavigationState& state)
{
    const bool mobile = state.viewMode == ViewMode::mobile;
    if (mobile != _mobile) {
        _mobile = mobile;
        // Hidden slots change too, so that each one matches the mode when it is next shown.
        for (HomePageSlot* page : std::as_const(_slots)) {
            page->setNavigated(!mobile);
        }
    }
    const bool labelChanged = state.pageLabel != _lastLabel;
    const bool countChanged = state.navigationItems.size() != _lastCount;
    _lastLabel = state.pageLabel;
    _lastCount = state.navigationItems.size();
    // Items that change but keep their number leave the view where it is.
    if (labelChanged || countChanged || !currentSlot()) {
        toPage(state.pageLabel, state.navigationItems);
    }
    // Compared with the state's label, not with the page on show: when the label has no item, the
    // page left on screen counts as inactive.
    for (HomePageSlot* page : std::as_const(_slots)) {
        page->activity()->setActive(page->label() == state.pageLabel);
    }
}

// A label without an item keeps the page on show. With nothing on show yet, the first item stands
// in: items A and B with label C give A, and an empty list gives no page.
void HomePageView::toPage(PageLabel label, const QList<NavigationItem>& items)
{
    std::optional<qsizetype> index = itemIndex(items, label);
    if (!index) {
        if (currentSlot() || items.isEmpty()) {
            return;
        }
        index = 0;
    }
    const NavigationItem& item = items[*index];
    HomePageSlot* page = slot(item.label);
    if (!page) {
        page = new HomePageSlot(item.label, item, _clock, !_mobile, this);
        _slots.insert(static_cast<int>(item.label), page);
        addWidget(page);
    }
    setCurrentWidget(page);
}

HomeContent::HomeContent(QWidget* area, state::Container& container, PageSwitch toPage, QWidget* parent)
    : QWidget(parent), _container(container), _toPage(std::move(toPage)), _layout(bareColumn(this))
{
    setObjectName(QStringLiteral("homeContent"));
    area->setParent(this);
    _layout->addWidget(area);
    container.value(providers::navigationStateProvider, this, [this](const NavigationState& state) { onState(state); });
}

void HomeContent::onState(const NavigationState& state)
{
    if (state.viewMode != ViewMode::mobile) {
        _layout->setContentsMargins(0, 0, 0, 0);
        if (_tabBar) {
            _tabBar->hide();
            // Deleted later, not at once, because the bar may still be on the call stack if its
            // own tap led to this state.
            _tabBar->deleteLater();
            _tabBar = nullptr;
        }
        _shown.clear();
        _labels.clear();
        return;
    }
    _layout->setContentsMargins(0, 0, 0, kTabBarPadding);
    QStringList shown;
    QList<PageLabel> labels;
    QList<widgets::TabBarItem> items;
    for (const NavigationItem& item : state.navigationItems) {
        const QString text = navigationLabel(item);
        shown << item.icon << text;
        labels << item.label;
        items.append({item.icon, text});
    }
    const int current = static_cast<int>(state.currentIndex());
    // The list holds two strings for each tab, so three tabs give six. If it is unchanged only the
    // selection moves; another icon, text or order builds a new bar.
    if (_tabBar && shown == _shown) {
        _tabBar->setCurrentIndex(current);
        return;
    }
    if (_tabBar) {
        _tabBar->hide();
        _tabBar->deleteLater();
    }
    _shown = shown;
    _labels = labels;
    // The callback keeps its own copy of the labels, so an index means the tab this bar shows.
    // With four tabs, 0 to 3 are passed on and -1 or 4 is ignored.
    _tabBar = new widgets::IosLiquidTabBar(std::move(items), current, [this, labels](int index) {
        if (index >= 0 && index < labels.size() && _toPage) {
            _toPage(labels[index]);
        }
    });
    _tabBar->setParent(this);
    _tabBar->setObjectName(QStringLiteral("homeTabBar"));
    _tabBar->setFocusPolicy(Qt::StrongFocus);
    _tabBar->installEventFilter(this);
    placeTabBar();
    _tabBar->show();
    _tabBar->raise();
}

// The bar is outside the layout and lies over the content, so it must be placed again on each
// resize. In a height of 800 with a bar 60 high, it starts at 740.
void HomeContent::placeTabBar()
{
    if (!_tabBar) {
        return;
    }
    const int height = _tabBar->sizeHint().height();
    _tabBar->setGeometry(0, this->height() - height, width(), height);
}

void HomeContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTabBar();
}

bool HomeContent::eventFilter(QObject* watched, QEvent* event)
{
    // With the keyboard on the bar, left and right choose the neighbouring tab.
    if (watched == _tabBar && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const int count = static_cast<int>(_labels.size());
            const int current = widgets::clampedTabIndex(_tabBar->currentIndex(), count);
            const int next = current + (key == Qt::Key_Left ? -1 : 1);
            // At either end the key chooses nothing but is still consumed: on the last of four
            // tabs, right gives 4, which is out of range.
            if (next >= 0 && next < count) {
                _tabBar->tapTab(next);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

HomePage::HomePage(state::Container& container, HomePageView* pages, QWidget* area, PageSwitch toPage,
                   CloseHandler handleClose, QWidget* parent)
    : QWidget(parent), _container(container), _pages(pages), _handleClose(std::move(handleClose))
{
    setObjectName(QStringLiteral("homePage"));
    // Takes a copy of toPage, so it must come before the next line moves it away.
    _content = new HomeContent(area, container, toPage);
    _sidebar = new AppSidebarContainer(_content, container, std::move(toPage), this);
    bareColumn(this)->addWidget(_sidebar);
    new widgets::CommonPopScope(this, [this](QWidget*) { return handleBack(this); });
}

// Answers false on each path, as the request is dealt with here. With one route open over the
// page, the first back pops it and the next calls the close handler. In the mobile view, or for a
// label without a slot, there is no navigator and the close handler is called at once.
QCoro::Task<bool> HomePage::handleBack(HomePage* page)
{
    const PageLabel label = page->_container.read(providers::currentPageLabelProvider);
    // Only the page's own navigator: the root navigator's pop would take the home route itself away.
    HomePageSlot* current = page->_pages->slot(label);
    navigation::Navigator* navigator = current ? current->navigator() : nullptr;
    if (navigator && navigator->canPop()) {
        navigator->pop();
        co_return false;
    }
    // The page may be gone once the window has closed: nothing of it is read after the wait.
    const CloseHandler close = page->_handleClose;
    if (close) {
        co_await close();
    }
    co_return false;
}

} // namespace korvel::shell
