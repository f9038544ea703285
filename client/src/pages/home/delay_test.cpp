/*
 * Picks the proxies worth a delay test and runs the tests as coroutines. autoDelayTest finds a
 * group, filters its members and hands them to delayTest, which starts one proxyDelayTest per
 * member in chunks, and proxyDelayTest resolves the name and URL before asking the actions to
 * measure. State lives in the container, so a coroutine that resumes must know the actions still
 * exist before it reads from them again.
 */
#include "pages/home/delay_test.h"

#include "async/completion.h"
#include "profile/tasks.h"
#include "providers/actions/actions.h"
#include "providers/actions/proxies_action.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/proxy_group_state.h"
#include "providers/runtime_providers.h"

#include <array>

namespace korvel::home {

namespace {

constexpr std::array kUntestable = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};
constexpr std::array kGroupTypes = {"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"};

Map<QString, QString> currentSelectedMap(state::Container& container)
{
    const std::optional<Profile> profile = container.read(providers::currentProfileProvider);
    return profile ? profile->selectedMap : Map<QString, QString>();
}

} // namespace

bool isBuiltinUntestableProxy(const Proxy& proxy)
{
    // Only the proxy's name is folded, because the table is already upper case: "Direct" becomes
    // "DIRECT" and matches.
    const QString upper = proxy.name.toUpper();
    for (const char* name : kUntestable) {
        if (upper == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

bool isGroupProxy(const Proxy& proxy)
{
    for (const char* type : kGroupTypes) {
        if (proxy.type == QLatin1String(type)) {
            return true;
        }
    }
    return false;
}

QList<Proxy> selectableDelayTestProxies(const QList<Proxy>& proxies)
{
    QList<Proxy> kept;
    for (const Proxy& proxy : proxies) {
        if (!isGroupProxy(proxy) && !isBuiltinUntestableProxy(proxy)) {
            kept.append(proxy);
        }
    }
    return kept;
}

std::optional<Group> preferredDelayTestGroup(const std::optional<QString>& currentGroupName, const QList<Group>& groups)
{
    if (groups.isEmpty()) {
        return std::nullopt;
    }
    // An empty name counts as no name, and a name that no group carries falls through to the first
    // group as well.
    if (currentGroupName && !currentGroupName->isEmpty()) {
        for (const Group& group : groups) {
            if (group.name == *currentGroupName) {
                return group;
            }
        }
    }
    return groups.first();
}

QList<Group> getGroups(state::Container& container) { return container.read(providers::groupsProvider); }

QCoro::Task<> proxyDelayTest(actions::Actions& actions, Proxy proxy, std::optional<QString> testUrl)
{
    state::Container& container = actions.services().container;
    const SelectedProxyState resolved =
        profile::computeRealSelectedProxyState(proxy.name, getGroups(container), currentSelectedMap(container));
    // The URL found with the resolved proxy wins. One that is missing or only spaces is empty
    // after trimming, and then the caller's testUrl goes through realTestUrlProvider.
    QString url = resolved.testUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        url = container.read(providers::realTestUrlProvider(testUrl)).trimmed();
    }
    const QString name = resolved.proxyName;
    if (name.isEmpty()) {
        co_return;
    }
    co_await actions.proxies().measureDelay(name, url);
}

QCoro::Task<> delayTest(actions::Actions& actions, QList<Proxy> proxies, std::optional<QString> testUrl)
{
    const LifetimeWatch alive = actions.watch();
    Clock& clock = actions.services().clock;
    // With 120 proxies the chunks cover indexes 0 to 49, 50 to 99 and 100 to 119; std::min keeps
    // the last one inside the list.
    for (qsizetype start = 0; start < proxies.size(); start += kDelayTestChunkSize) {
        QList<Future<>> chunk;
        const qsizetype end = std::min(proxies.size(), start + kDelayTestChunkSize);
        for (qsizetype i = start; i < end; ++i) {
            // Started without being awaited, so the whole chunk is in flight before the first wait
            // below.
            chunk.append(startFuture(proxyDelayTest(actions, proxies.at(i), testUrl)));
        }
        for (const Future<>& test : chunk) {
            const bool settled = co_await test.wait(clock);
            Q_UNUSED(settled);
            // The actions may have gone during the wait, and the next chunk and the sort counter
            // both need them, so this is checked after every wait.
            if (!alive) {
                co_return;
            }
        }
    }
    actions.services().container.notifier(providers::sortNumProvider).add();
}

QCoro::Task<bool> autoDelayTest(actions::Actions& actions)
{
    state::Container& container = actions.services().container;
    QList<Group> groups = container.read(providers::currentGroupsStateProvider).value;
    const LifetimeWatch alive = actions.watch();
    if (groups.isEmpty()) {
        // The list is read again after the fetch, since the copy above is still the empty one. If
        // it stays empty, no group is found and the result is false.
        QCoro::Task<> fetching = actions.proxies().updateGroups(1);
        co_await fetching;
        if (!alive) {
            co_return false;
        }
        groups = container.read(providers::currentGroupsStateProvider).value;
    }
    const std::optional<Profile> profile = container.read(providers::currentProfileProvider);
    const std::optional<Group> group =
        preferredDelayTestGroup(profile ? profile->currentGroupName : std::nullopt, groups);
    if (!group) {
        co_return false;
    }
    QList<Proxy> proxies = selectableDelayTestProxies(group->all);
    if (proxies.isEmpty()) {
        co_return false;
    }
    // Nothing after this wait touches the actions, so alive needs no further check.
    QCoro::Task<> testing = delayTest(actions, std::move(proxies), group->testUrl);
    co_await testing;
    co_return true;
}

} // namespace korvel::home
