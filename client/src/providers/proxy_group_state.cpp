/*
 * Derives what the proxies page shows from the groups, the current profile, the mode and the style
 * settings; it holds no state of its own. The groups are first cut down by mode with their
 * selections blanked, then filtered by the search text, then joined with the profile's current
 * group, the card type and the column count. A second chain starts from the unblanked groups and
 * the profile's stored selections, and finds the chosen proxy of a group and the delay to show for
 * a name. Every value is read through watch, so each provider depends on the ones it is built
 * from.
 */
#include "providers/proxy_group_state.h"

#include "profile/tasks.h"
#include "providers/core_derived_state.h"
#include "providers/runtime_providers.h"
#include "providers/screen_state.h"
#include "providers/setting_providers.h"

#include <cmath>

namespace korvel::providers {
namespace {

constexpr double kSingleColumnWidth = 300.0;
constexpr double kMobileWidth = 600.0;

// Direct mode has no groups to choose from, so the list is empty. The result is the same whichever
// proxy a group has selected; code that needs the selection must read groupsProvider instead.
QList<Group> groupsForMode(Mode mode, const QList<Group>& groups)
{
    QList<Group> out;
    if (mode == Mode::direct) {
        return out;
    }
    for (const Group& group : groups) {
        // Rule mode keeps a group only when hidden is set and false, so one whose hidden has no
        // value is left out too. The other remaining mode keeps hidden groups and GLOBAL.
        if (mode == Mode::rule && (group.hidden != std::optional<bool>(false) || group.name == u"GLOBAL")) {
            continue;
        }
        Group blanked = group;
        blanked.now = QString();
        // Only groups among the members have a choice to blank; a list without any stays shared, not copied.
        if (std::any_of(group.all.cbegin(), group.all.cend(), [](const Proxy& p) { return p.now.has_value(); })) {
            for (Proxy& proxy : blanked.all) {
                proxy.now = QString();
            }
        }
        out.append(std::move(blanked));
    }
    return out;
}

} // namespace

const state::Provider<GroupsState> currentGroupsStateProvider{
    "currentGroupsStateProvider", [](state::Ref& ref) {
        const Mode mode = ref.watch(patchClashConfigProvider, [](const ClashConfig& c) { return c.mode; });
        return GroupsState{
            ref.watch(groupsProvider, [mode](const QList<Group>& groups) { return groupsForMode(mode, groups); })};
    }};

// The search ignores case and looks at member names, not at the group's own name. With A holding
// "HK 1" and "JP 1" and B holding "US 1", the query "hk" gives A with "HK 1" alone and drops B. An
// empty query returns the list unfiltered, including groups without members.
const state::Family<QString, state::Provider<GroupsState>> filterGroupsStateProvider{
    "filterGroupsStateProvider", [](state::Ref& ref, QString query) {
        const GroupsState& current = ref.watch(currentGroupsStateProvider);
        if (query.isEmpty()) {
            return current;
        }
        const QString needle = query.toLower();
        GroupsState out;
        for (const Group& group : current.value) {
            Group filtered = group;
            filtered.all.removeIf([&needle](const Proxy& proxy) { return !proxy.name.toLower().contains(needle); });
            if (!filtered.all.isEmpty()) {
                out.value.append(std::move(filtered));
            }
        }
        return out;
    }};

const state::Provider<Map<QString, QString>> selectedMapProvider{
    "selectedMapProvider", [](state::Ref& ref) {
        return ref.watch(currentProfileProvider, [](const std::optional<Profile>& profile) {
            return profile ? profile->selectedMap : Map<QString, QString>();
        });
    }};

// None means the profile has no entry for the group, which differs from a stored empty name.
const state::Family<QString, state::Provider<std::optional<QString>>> getProxyNameProvider{
    "getProxyNameProvider", [](state::Ref& ref, QString group) {
        return ref.watch(selectedMapProvider, [group](const Map<QString, QString>& map) -> std::optional<QString> {
            const QString* stored = map.find(group);
            return stored ? std::optional<QString>(*stored) : std::nullopt;
        });
    }};

// Reads groupsProvider because currentGroupsStateProvider has its selections blanked. An unknown
// group gives none; a missing stored choice is passed on as an empty name.
const state::Family<QString, state::Provider<std::optional<QString>>> getSelectedProxyNameProvider{
    "getSelectedProxyNameProvider", [](state::Ref& ref, QString name) -> std::optional<QString> {
        const std::optional<QString> stored = ref.watch(getProxyNameProvider(name));
        const std::optional<Group> group =
            ref.watch(groupsProvider, [name](const QList<Group>& groups) { return getGroup(groups, name); });
        if (!group) {
            return std::nullopt;
        }
        return group->getCurrentSelectedName(stored.value_or(QString()));
    }};

const state::Family<QString, state::Provider<SelectedProxyState>> realSelectedProxyStateProvider{
    "realSelectedProxyStateProvider", [](state::Ref& ref, QString name) {
        const Map<QString, QString> selected = ref.watch(selectedMapProvider);
        return ref.watch(groupsProvider, [name, selected](const QList<Group>& groups) {
            return profile::computeRealSelectedProxyState(name, groups, selected);
        });
    }};

// The delay is looked up by test URL, then by the name of the resolved proxy, not the name asked
// for. None covers an unknown URL, an unknown proxy and an entry that holds no delay.
const state::Family<DelayQuery, state::Provider<std::optional<qint64>>> getDelayProvider{
    "getDelayProvider", [](state::Ref& ref, DelayQuery query) {
        const QString testUrl = ref.watch(realTestUrlProvider(query.testUrl));
        const SelectedProxyState real = ref.watch(realSelectedProxyStateProvider(query.proxyName));
        // A test URL that comes with the resolved proxy wins over the query's; one of blanks only
        // counts as absent.
        const QString key = real.testUrl && !real.testUrl->trimmed().isEmpty() ? real.testUrl->trimmed() : testUrl;
        return ref.watch(delayDataSourceProvider, [key, real](const DelayMap& delays) -> std::optional<qint64> {
            const auto* byProxy = delays.find(key);
            if (!byProxy) {
                return std::nullopt;
            }
            const std::optional<qint64>* delay = byProxy->find(real.proxyName);
            return delay ? *delay : std::nullopt;
        });
    }};

const state::Provider<qint64> getProxiesColumnsProvider{
    "getProxiesColumnsProvider", [](state::Ref& ref) -> qint64 {
        const double width = ref.watch(contentWidthProvider);
        const ProxiesLayout layout =
            ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& props) { return props.layout; });
        // Wider views keep two columns whatever the layout.
        if (width > kMobileWidth) {
            return 2;
        }
        // A width of 450 gives ceil(1.5) = 2, so tight shows 3 columns, standard 2 and loose 1.
        // Exactly 600 still takes this path.
        const qint64 n = std::max<qint64>(2, static_cast<qint64>(std::ceil(width / kSingleColumnWidth)));
        switch (layout) {
        case ProxiesLayout::tight:
            return n + 1;
        case ProxiesLayout::standard:
            return n;
        case ProxiesLayout::loose:
            return std::max<qint64>(1, n - 1);
        }
        return n;
    }};

const state::Provider<ProxiesTabState> proxiesTabStateProvider{
    "proxiesTabStateProvider", [](state::Ref& ref) {
        const QString query = ref.watch(queryProvider(QueryTag::proxies));
        ProxiesTabState out;
        out.groups = ref.watch(filterGroupsStateProvider(query)).value;
        // Taken from the profile unchecked, so while the mode or the search leaves that group out,
        // the name matches none of the listed groups.
        out.currentGroupName = ref.watch(currentProfileProvider, [](const std::optional<Profile>& profile) {
            return profile ? profile->currentGroupName : std::nullopt;
        });
        out.proxyCardType =
            ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& props) { return props.cardType; });
        out.columns = ref.watch(getProxiesColumnsProvider);
        return out;
    }};

const state::Provider<VM2<QList<QString>, std::optional<QString>>> proxiesTabControllerStateProvider{
    "proxiesTabControllerStateProvider", [](state::Ref& ref) {
        return ref.watch(proxiesTabStateProvider, [](const ProxiesTabState& tab) {
            VM2<QList<QString>, std::optional<QString>> out;
            for (const Group& group : tab.groups) {
                out.a.append(group.name);
            }
            out.b = tab.currentGroupName;
            return out;
        });
    }};

// Carries no groups, only the inputs: whether the proxies page is the current one, the sort number
// and the sort type.
const state::Provider<VM3<bool, qint64, ProxiesSortType>> needUpdateGroupsProvider{
    "needUpdateGroupsProvider", [](state::Ref& ref) {
        return VM3<bool, qint64, ProxiesSortType>{
            ref.watch(currentPageLabelProvider) == PageLabel::proxies, ref.watch(sortNumProvider),
            ref.watch(proxiesStyleSettingProvider, [](const ProxiesStyleProps& props) { return props.sortType; })};
    }};

KORVEL_RECORD_DEFINE(DelayQuery)

} // namespace korvel::providers
