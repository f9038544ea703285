#pragma once

// The proxies tab view's state: one tab per group of the current mode, kept in step with the groups (a change of
// the current group name alone never moves the tabs), the current tab written back as the profile's current group
// after the frame, the tabs visited since the tabs were last made, and which pages are built.

#include "models/core_records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::home {

// The text a group page's scroll position is kept under: per profile ("null" without one) and group.
QString proxyPageStorageKey(const std::optional<qint64>& profileId, const QString& groupName);

class ProxiesTabController : public QObject {
    Q_OBJECT

public:
    // Both outlive the controller; actions may be null (nothing is written back then).
    ProxiesTabController(state::Container& container, actions::Actions* actions, QObject* parent = nullptr);

    // False while there are no groups: the view shows its empty state.
    bool hasTabs() const { return _hasTabs; }
    const QList<QString>& names() const { return _names; }
    int currentIndex() const { return _index; }
    const QSet<int>& visited() const { return _visited; }
    // Page i is built when visited or next to the current tab.
    bool isPageBuilt(int index) const;
    // The group of the current tab, with members and test URL; none without tabs.
    std::optional<Group> currentGroup() const;
    // The current group name of the tab pair (for the group sheet's selected card).
    const std::optional<QString>& currentGroupName() const { return _currentName; }

    // The tab strip or the group sheet moved to index; nothing for an index outside the tabs.
    void selectIndex(int index);
    // The group sheet's choice by name: false when the name is not a tab.
    bool selectGroup(const QString& name);

signals:
    // The tabs were made anew (also when they went away).
    void tabsReset();
    void currentIndexChanged(int index);

private:
    void onPair(const QList<QString>& names, const std::optional<QString>& current);
    void updateTabs(int length, int position);
    void onIndex(int index);

    state::Container& _container;
    actions::Actions* _actions;
    bool _seenPair = false;
    QList<QString> _names;
    std::optional<QString> _currentName;
    bool _hasTabs = false;
    int _index = 0;
    QSet<int> _visited;
};

} // namespace korvel::home
