#pragma once

// What the proxies view, the dashboard's proxy selector, the tray and the proxy actions read of the core's
// groups: the groups of the current mode without their current choices (so a moving choice reaches only the
// per-group entries), the stored and effective choices, the proxy a group really uses, its delay and the tab
// layout. All derived and discarded once unwatched.

#include "base/record.h"
#include "models/app_state.h"
#include "models/vm.h"
#include "state/container.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::providers {

// The argument of getDelayProvider: a proxy or group name, and the test URL (none: the effective one).
struct DelayQuery {
    QString proxyName;
    std::optional<QString> testUrl;
};
KORVEL_RECORD(DelayQuery, KORVEL_FIELD(proxyName), KORVEL_FIELD(testUrl))

// The groups shown for the outbound mode, current choices blanked.
extern const state::Provider<GroupsState> currentGroupsStateProvider;
// Per search text: the members whose name contains it, ignoring case; groups left empty go.
extern const state::Family<QString, state::Provider<GroupsState>> filterGroupsStateProvider;
// The current profile's stored choices.
extern const state::Provider<Map<QString, QString>> selectedMapProvider;
// Per group: the stored choice.
extern const state::Family<QString, state::Provider<std::optional<QString>>> getProxyNameProvider;
// Per group: the choice to show; none when the core reports no such group.
extern const state::Family<QString, state::Provider<std::optional<QString>>> getSelectedProxyNameProvider;
// Per name: the proxy at the end of the chain of choices.
extern const state::Family<QString, state::Provider<SelectedProxyState>> realSelectedProxyStateProvider;
// The stored delay of the proxy the name leads to, under the test URL of the last group passed when it has one.
extern const state::Family<DelayQuery, state::Provider<std::optional<qint64>>> getDelayProvider;
extern const state::Provider<qint64> getProxiesColumnsProvider;
extern const state::Provider<ProxiesTabState> proxiesTabStateProvider;
// The tab bar's input: the group names in order and the current group.
extern const state::Provider<VM2<QList<QString>, std::optional<QString>>> proxiesTabControllerStateProvider;
// Whether the proxies page is shown, the sort counter and the sort order.
extern const state::Provider<VM3<bool, qint64, ProxiesSortType>> needUpdateGroupsProvider;

} // namespace korvel::providers
