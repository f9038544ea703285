/*
 * Presents a group's members as flat rows whose roles are worked out on each read. The member list
 * is fixed at construction, while subscriptions keep the groups, the stored choices and the test
 * URL in fields and report the whole range as changed. Delay results take another path: they only
 * queue one refresh per turn of the event loop, and data() reads the delay map from the container.
 */
#include "pages/home/proxy_group_model.h"

#include "profile/tasks.h"
#include "providers/core_derived_state.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

#include <algorithm>
#include <cmath>

namespace korvel::home {

QList<Proxy> shownGroupMembers(const Group& group, Mode mode)
{
    // Both conditions must hold for the filter: another group keeps its DIRECT and REJECT in
    // global mode, and so does GLOBAL in another mode.
    if (mode != Mode::global || group.name != QLatin1String("GLOBAL")) {
        return group.all;
    }
    QList<Proxy> shown;
    for (const Proxy& proxy : group.all) {
        if (proxy.name != QLatin1String("DIRECT") && proxy.name != QLatin1String("REJECT")) {
            shown.append(proxy);
        }
    }
    return shown;
}

double getSheetItemHeight(ProxyCardType cardType, double bodyMediumLineHeight)
{
    double base = 76;
    switch (cardType) {
    case ProxyCardType::expand:
        base = 76;
        break;
    case ProxyCardType::shrink:
        base = 70;
        break;
    case ProxyCardType::min:
        base = 64;
        break;
    }
    // A line height of 24 makes an expand row 80 high; 18 adds nothing, and 40 adds the full 8 for
    // 84.
    return base + std::clamp(bodyMediumLineHeight - 20, 0.0, 8.0);
}

double getScrollToSelectedOffset(const std::optional<QString>& selectedName, const QList<Proxy>& proxies,
                                 qint64 columns, double itemHeight)
{
    qsizetype index = 0;
    if (selectedName) {
        const auto found = std::find_if(proxies.begin(), proxies.end(),
                                        [&](const Proxy& proxy) { return proxy.name == *selectedName; });
        index = found == proxies.end() ? 0 : std::distance(proxies.begin(), found);
    }
    // Index 7 in 3 columns is row 2, and with an item height of 76 its top is 8 + 2 * 86 = 180. A
    // column count of 0 is taken as 1 to avoid dividing by zero.
    const qint64 row = index / std::max<qint64>(1, columns);
    return 8 + static_cast<double>(row) * (itemHeight + 10);
}

// The members are filtered from _group because the parameter has been moved from by then; this
// relies on _group being declared before _members.
ProxyGroupModel::ProxyGroupModel(state::Container& container, Group group, Mode mode, QObject* parent)
    : QAbstractListModel(parent),
      _container(container),
      _group(std::move(group)),
      _members(shownGroupMembers(_group, mode))
{
    _container.value(providers::groupsProvider, this, [this](const QList<Group>& groups) {
        _groups = groups;
        refreshAll();
    });
    _container.value(providers::selectedMapProvider, this, [this](const Map<QString, QString>& selected) {
        _selected = selected;
        refreshAll();
    });
    // The delays are read when painted: a copy held here would make every result of a running test copy them.
    _container.changes(providers::delayDataSourceProvider, this, [this](const DelayMap&) { refreshSoon(); });
    _container.value(providers::realTestUrlProvider(_group.testUrl), this, [this](const QString& url) {
        _testUrl = url;
        refreshAll();
    });
}

std::optional<QString> ProxyGroupModel::selectedName() const
{
    // Looks in the latest groups and not in _group, whose copy dates from construction.
    const std::optional<Group> group = getGroup(_groups, _group.name);
    if (!group) {
        return std::nullopt;
    }
    const QString* stored = _selected.find(_group.name);
    return group->getCurrentSelectedName(stored ? *stored : QString());
}

int ProxyGroupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_members.size());
}

QVariant ProxyGroupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _members.size()) {
        return {};
    }
    const Proxy& proxy = _members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return proxy.name;
    case SelectedRole:
        return selectedName() == proxy.name;
    case FixedRole: {
        const QString* stored = _selected.find(_group.name);
        return isComputedSelected(_group.type) && stored && *stored == proxy.name;
    }
    case DelayRole: {
        // The same lookup as the per-card delay entry: the leaf proxy under the last group's test URL.
        const SelectedProxyState real = profile::computeRealSelectedProxyState(proxy.name, _groups, _selected);
        // A blank test URL counts as none and falls back to the effective URL of this group.
        const QString key = real.testUrl && !real.testUrl->trimmed().isEmpty() ? real.testUrl->trimmed() : _testUrl;
        const DelayMap delays = _container.read(providers::delayDataSourceProvider);
        const auto* byProxy = delays.find(key);
        if (!byProxy) {
            return {};
        }
        const std::optional<qint64>* delay = byProxy->find(real.proxyName);
        // A missing entry and an entry without a value both come out as an invalid variant.
        return delay && *delay ? QVariant::fromValue(**delay) : QVariant();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ProxyGroupModel::roleNames() const
{
    return {{NameRole, "name"}, {SelectedRole, "selected"}, {FixedRole, "fixed"}, {DelayRole, "delay"}};
}

void ProxyGroupModel::refreshSoon()
{
    // A delay test delivers results by the hundred a frame; each change of the whole range makes a view measure
    // every member, so the results of one turn of the event loop reach the views as one change.
    if (_refreshPending) {
        return;
    }
    _refreshPending = true;
    // With this as the context, a queued call is dropped if the model is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so that a change arriving while the views react queues
            // another one.
            _refreshPending = false;
            refreshAll();
        },
        Qt::QueuedConnection);
}

void ProxyGroupModel::refreshAll()
{
    // An empty group has no last row to name in the signal.
    if (!_members.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(_members.size()) - 1));
    }
}

} // namespace korvel::home
