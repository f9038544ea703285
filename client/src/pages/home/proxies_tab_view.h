#pragma once

// The proxies tab view: one tab per group of the current mode over lazily built group pages, the group sheet for
// quick switching, and the empty state while there are no groups. The node sheet reaches it for the current
// group and to scroll the current page to its selected member.

#include "models/core_records.h"
#include "pages/screen/screen_context.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;
class QToolButton;

namespace korvel::actions {
class Actions;
}

namespace korvel::state {
class Container;
}

namespace korvel::home {

class ProxiesTabController;
class ProxyGroupView;

class ProxiesTabView : public QWidget, public screen::ProxiesTabPanel {
    Q_OBJECT

public:
    // container outlives the view; actions may be null.
    ProxiesTabView(state::Container& container, actions::Actions* actions, QWidget* parent = nullptr);
    ~ProxiesTabView() override;

    ProxiesTabController& controller() const { return *_controller; }
    std::optional<Group> currentGroup() const;
    std::optional<QString> shownGroupName() const override;
    // Scrolls the page of the profile's current group to its selected member when that page is built.
    void scrollToGroupSelected() override;
    // The built page of a group, or null.
    ProxyGroupView* page(const QString& groupName) const;
    QTabBar* tabBar() const { return _tabBar; }

    // The group sheet: a card per group, the current one selected; a tap moves there and closes the sheet.
    void showMoreMenu();

private:
    void rebuildTabs();
    void showIndex(int index);

    state::Container& _container;
    actions::Actions* _actions;
    ProxiesTabController* _controller; // child
    QWidget* _empty = nullptr;         // child
    QWidget* _tabs;                    // child
    QTabBar* _tabBar;                  // child of _tabs
    QToolButton* _more;                // child of _tabs
    QStackedWidget* _stack;            // child of _tabs
    // Built pages by group name; dropped when the tabs are made anew without that group.
    QHash<QString, QPointer<ProxyGroupView>> _pages;
    QList<QWidget*> _slots;
};

} // namespace korvel::home
