/*
 * Keeps the tab index and the visited set for the proxy groups and writes the chosen group back.
 * The container's pair of names and current name enters through onPair, which remakes the tabs
 * only for a different list; user choices enter through selectIndex or selectGroup. Both ways end
 * in onIndex, which signals a real move and schedules the write-back after the frame.
 */
#include "pages/home/proxies_tab_controller.h"

#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/proxy_group_state.h"
#include "state/container.h"

#include <QPointer>

#include <cstdlib>

namespace korvel::home {

// Profile 7 and group "Auto" give "7_proxiesTabList_Auto"; without a profile the text is
// "null_proxiesTabList_Auto".
QString proxyPageStorageKey(const std::optional<qint64>& profileId, const QString& groupName)
{
    const QString profile = profileId ? QString::number(*profileId) : QStringLiteral("null");
    return profile + QStringLiteral("_proxiesTabList_") + groupName;
}

ProxiesTabController::ProxiesTabController(state::Container& container, actions::Actions* actions, QObject* parent)
    : QObject(parent), _container(container), _actions(actions)
{
    _container.value(providers::proxiesTabControllerStateProvider, this,
                     [this](const VM2<QList<QString>, std::optional<QString>>& pair) { onPair(pair.a, pair.b); });
}

// With ten tabs, 0 and 4 visited and 4 current, pages 0, 3, 4 and 5 count as built and page 7 does
// not.
bool ProxiesTabController::isPageBuilt(int index) const
{
    return _hasTabs && index >= 0 && index < _names.size()
           && (_visited.contains(index) || std::abs(index - _index) <= 1);
}

std::optional<Group> ProxiesTabController::currentGroup() const
{
    if (!_hasTabs) {
        return std::nullopt;
    }
    const QList<Group> groups = _container.read(providers::proxiesTabStateProvider).groups;
    // The groups are read afresh and can differ in number from the names held here, so the index
    // is checked again.
    if (_index < 0 || _index >= groups.size()) {
        return std::nullopt;
    }
    return groups.at(_index);
}

void ProxiesTabController::selectIndex(int index)
{
    if (!_hasTabs || index < 0 || index >= _names.size()) {
        return;
    }
    onIndex(index);
}

bool ProxiesTabController::selectGroup(const QString& name)
{
    const qsizetype position = _names.indexOf(name);
    if (position < 0) {
        return false;
    }
    selectIndex(static_cast<int>(position));
    // Written at once by name, besides the write that selectIndex leaves for after the frame.
    if (_actions) {
        _actions->proxies().updateCurrentGroupName(name);
    }
    return true;
}

void ProxiesTabController::onPair(const QList<QString>& names, const std::optional<QString>& current)
{
    // Stored before the early return, so currentGroupName() is right even when the tabs stay as
    // they are.
    _currentName = current;
    // Only another list of names makes the tabs anew; the current name alone follows the tabs, not the reverse.
    if (_seenPair && names == _names) {
        return;
    }
    // The first pair may be an empty list, equal to the initial _names; the flag makes it still
    // reach tabsReset.
    _seenPair = true;
    _names = names;
    const qsizetype position = current ? names.indexOf(*current) : -1;
    updateTabs(static_cast<int>(names.size()), static_cast<int>(position));
}

void ProxiesTabController::updateTabs(int length, int position)
{
    _hasTabs = length > 0;
    _visited.clear();
    if (!_hasTabs) {
        _index = 0;
        emit tabsReset();
        return;
    }
    const int start = position < 0 ? 0 : position;
    _visited.insert(start);
    // Set before tabsReset, whose listeners read the index and the built pages. onIndex(start)
    // then sees no move and only schedules the write-back. An unknown current name gives position
    // -1, so tab 0 is chosen and its group written.
    _index = start;
    emit tabsReset();
    onIndex(start);
}

void ProxiesTabController::onIndex(int index)
{
    if (index >= 0) {
        const bool moved = index != _index;
        _index = index;
        _visited.insert(index);
        if (moved) {
            emit currentIndexChanged(index);
        }
    }
    if (!_actions) {
        return;
    }
    // The controller may be destroyed before the frame ends, so the callback holds it weakly. It
    // also looks the index up in the groups as they are by then, and writes nothing if the index
    // is past their end.
    const QPointer self(this);
    _actions->services().shell.afterFrame([self, index] {
        if (!self) {
            return;
        }
        const QList<Group> groups = self->_container.read(providers::currentGroupsStateProvider).value;
        if (!groups.isEmpty() && index >= 0 && index < groups.size()) {
            self->_actions->proxies().updateCurrentGroupName(groups.at(index).name);
        }
    });
}

} // namespace korvel::home
