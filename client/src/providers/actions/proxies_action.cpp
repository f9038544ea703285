/*
 * Loads proxy groups from the core, measures delays and keeps each group's chosen proxy. A choice
 * has two halves: updateCurrentSelectedMap records it in the current profile, and changeProxy
 * sends it to the core; neither does the other's part. Group reloads and proxy changes can be
 * debounced, and those callbacks carry a LifetimeWatch because they fire later. The GLOBAL group
 * gets extra handling, so that DIRECT or REJECT is replaced by a real proxy where the group has
 * one.
 */
#include "providers/actions/proxies_action.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "util/retry.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "providers/actions/actions.h"
#include "providers/actions/setup_action.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setting_providers.h"

namespace korvel::actions {
namespace {

using namespace korvel::providers;

const QString kGlobal = QStringLiteral("GLOBAL");

} // namespace

// One tag per group, so a quick change in one group does not cancel the pending change of another.
QString ProxiesAction::changeProxyTag(const QString& groupName)
{
    return enumName(FunctionTag::changeProxy) + QLatin1Char(':') + groupName;
}

// An exact, case-sensitive match: "DIRECT" is special, "direct" is not.
bool ProxiesAction::isSpecialProxy(const QString& name)
{
    return name == QStringLiteral("DIRECT") || name == QStringLiteral("REJECT");
}

QCoro::Task<> ProxiesAction::updateGroups(int maxAttempts)
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    CommonPrint::log(QStringLiteral("updateGroups"));
    std::exception_ptr failure;
    QList<Group> groups;
    try {
        // The providers are read inside the lambda, so each attempt uses the profile, test URL and
        // sort order of that moment.
        auto load = [&s]() -> QCoro::Task<QList<Group>> {
            const std::optional<Profile> profile = s.container.read(currentProfileProvider);
            return s.core.getProxiesGroups(s.container.read(effectiveTestUrlProvider),
                                           s.container.read(delayDataSourceProvider),
                                           profile ? profile->selectedMap : Map<QString, QString>(),
                                           s.container.read(proxiesStyleSettingProvider).sortType);
        };
        // An empty list counts as not loaded yet and is what triggers another attempt.
        auto empty = [](const QList<Group>& list) { return list.isEmpty(); };
        // A single attempt has nothing to wait for, hence the delay of 0 when maxAttempts is below
        // 2.
        QCoro::Task<QList<Group>> loading =
            retry(load, empty, maxAttempts, maxAttempts < 2 ? 0 : kRetryDelayMs, s.clock);
        groups = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    // The groups loaded earlier stay in place on failure, and callers do not see the error.
    if (failure) {
        CommonPrint::log(QStringLiteral("updateGroups error: ") + errorText(failure));
        co_return;
    }
    s.container.notifier(groupsProvider).setState(groups);
}

void ProxiesAction::updateGroupsDebounce(std::optional<qint64> durationMs)
{
    const LifetimeWatch alive = _lifetime.watch();
    _actions.services().debouncer.call(
        FunctionTag::updateGroups,
        [this, alive] {
            if (alive) {
                detached(updateGroups(), alive, "ProxiesAction updateGroups");
            }
        },
        durationMs.value_or(kDefaultDebounceMs));
}

void ProxiesAction::setDelay(const Delay& delay)
{
    _actions.services().container.notifier(delayDataSourceProvider).setDelay(delay);
}

QCoro::Task<> ProxiesAction::measureDelay(QString name, QString url)
{
    // The entry holds 0 while the test runs, then the core's result, or -1 when the call failed.
    setDelay(Delay{name, url, 0});
    const LifetimeWatch alive = _lifetime.watch();
    Delay result{name, url, -1};
    try {
        result = co_await _actions.services().core.getDelay(url, name);
    } catch (const std::exception& error) {
        CommonPrint::log(QStringLiteral("Delay test failed for %1: %2").arg(name, QString::fromUtf8(error.what())),
                         core::coreFailureLogLevel(error));
        result = Delay{name, url, -1};
    }
    // The client may have ended while the core answered (its end closes the core).
    if (alive) {
        setDelay(result);
    }
}

QCoro::Task<> ProxiesAction::updateProviders()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    // A failure here propagates to the caller and leaves the stored providers unchanged.
    const QList<ExternalProvider> providers = co_await s.core.getExternalProviders();
    if (alive) {
        s.container.notifier(providersProvider).setState(providers);
    }
}

void ProxiesAction::storeProfile(const Profile& profile)
{
    detached(_actions.services().container.notifier(profilesProvider).put(profile), _lifetime.watch(),
             "ProxiesAction store profile");
}

void ProxiesAction::updateCurrentGroupName(const QString& groupName)
{
    std::optional<Profile> profile = _actions.services().container.read(currentProfileProvider);
    // Choosing the same group again causes no database write.
    if (!profile || profile->currentGroupName == groupName) {
        return;
    }
    profile->currentGroupName = groupName;
    storeProfile(*profile);
}

std::optional<Group> ProxiesAction::findGroup(const QString& name) const
{
    for (const Group& group : _actions.services().container.read(groupsProvider)) {
        if (group.name == name) {
            return group;
        }
    }
    return std::nullopt;
}

// For a group listing DIRECT, REJECT and then A, the result is A; a group with only special
// entries gives none.
std::optional<QString> ProxiesAction::findFirstAvailableProxy(const Group& group)
{
    for (const Proxy& proxy : group.all) {
        if (!isSpecialProxy(proxy.name)) {
            return proxy.name;
        }
    }
    return std::nullopt;
}

// DIRECT chosen for GLOBAL becomes the group's first ordinary proxy. Without such a proxy, or
// before the groups are loaded, the name comes back unchanged, as it does for other groups.
QString ProxiesAction::handleGlobalGroupSpecialProxy(const QString& groupName, const QString& proxyName) const
{
    if (groupName != kGlobal || !isSpecialProxy(proxyName)) {
        return proxyName;
    }
    const std::optional<Group> global = findGroup(kGlobal);
    const std::optional<QString> first = global ? findFirstAvailableProxy(*global) : std::nullopt;
    return first.value_or(proxyName);
}

// Returns the name in effect, which can differ from proxyName for GLOBAL, so a caller should pass
// on the result and not its own argument. Without a current profile the name is still worked out
// but not stored.
QString ProxiesAction::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName)
{
    const QString name = handleGlobalGroupSpecialProxy(groupName, proxyName);
    std::optional<Profile> profile = _actions.services().container.read(currentProfileProvider);
    if (!profile) {
        return name;
    }
    const QString* stored = profile->selectedMap.find(groupName);
    // A missing entry differs from an empty one: clearing a selection stores an empty name, and a
    // second clearing then writes nothing.
    if (stored && *stored == name) {
        return name;
    }
    Map<QString, QString> selected = profile->selectedMap;
    selected.insert(groupName, name);
    profile->selectedMap = selected;
    storeProfile(*profile);
    return name;
}

// Changes the proxy in the core only; the profile's selected map is not touched here. If the core
// call throws, connections are left alone and the check number is not raised.
QCoro::Task<> ProxiesAction::changeProxy(QString groupName, QString proxyName, bool resetConnections)
{
    const ActionServices& s = _actions.services();
    ChangeProxyParams params;
    params.groupName = groupName;
    params.proxyName = proxyName;
    const LifetimeWatch alive = _lifetime.watch();
    // The core's answer text is not acted on.
    co_await s.core.changeProxy(params);
    // The actions may have gone while the core answered.
    if (!alive) {
        co_return;
    }
    // The user's setting decides whether connections are closed or reset. Either call runs
    // detached, so the caller does not wait for it.
    if (resetConnections) {
        if (s.container.read(appSettingProvider).closeConnections) {
            detached(s.core.closeConnections(), alive, "ProxiesAction closeConnections");
        } else {
            detached(s.core.resetConnections(), alive, "ProxiesAction resetConnections");
        }
    }
    // Raised after the core has answered, so whatever watches the number reacts to the new proxy
    // and not the old one.
    s.container.notifier(checkIpNumProvider).add();
}

void ProxiesAction::changeProxyDebounce(const QString& groupName, const QString& proxyName)
{
    const LifetimeWatch alive = _lifetime.watch();
    _actions.services().debouncer.call(
        changeProxyTag(groupName),
        [this, alive, groupName, proxyName] {
            if (!alive) {
                return;
            }
            // Captures nothing and takes everything as parameters: these are copied into the
            // coroutine frame, while captures would die with the closure at the first suspension.
            auto change = [](ProxiesAction* self, QString group, QString proxy, LifetimeWatch watch) -> QCoro::Task<> {
                co_await self->changeProxy(group, proxy);
                // The groups are reloaded only after the core has taken the change, or they could
                // still show the previous proxy.
                if (watch) {
                    self->updateGroupsDebounce(kGroupsAfterChangeMs);
                }
            };
            detached(change(this, groupName, proxyName, alive), alive, "ProxiesAction changeProxy");
        },
        kChangeProxyDebounceMs);
}

// Gives a computed group its automatic choice back by storing and sending an empty proxy name.
// Other group types, and groups with no stored selection, are left alone.
QCoro::Task<> ProxiesAction::clearComputedGroupFixedSelection(QString groupName)
{
    const ActionServices& s = _actions.services();
    const std::optional<Group> group = findGroup(groupName);
    if (!group || !isComputedSelected(group->type)) {
        co_return;
    }
    const std::optional<Profile> profile = s.container.read(currentProfileProvider);
    if (!profile || profile->selectedMap.value(groupName).isEmpty()) {
        co_return;
    }
    updateCurrentSelectedMap(groupName, QString());
    co_await changeProxy(groupName, QString(), false);
}

// Carries the choice of the group the user is viewing over to the global group, in the profile
// only; the core is not told. The group itself is preferred, then the proxy selected in it.
void ProxiesAction::syncRuleGroupProxyToGlobal(const QString& globalName)
{
    const std::optional<Profile> profile = _actions.services().container.read(currentProfileProvider);
    if (!profile || !profile->currentGroupName || *profile->currentGroupName == globalName) {
        return;
    }
    const std::optional<Group> global = findGroup(globalName);
    if (!global) {
        return;
    }
    // A name is stored only if the global group lists it, since it could not be selected there
    // otherwise.
    const auto lists = [&global](const QString& name) {
        return std::any_of(global->all.cbegin(), global->all.cend(),
                           [&name](const Proxy& p) { return p.name == name; });
    };
    const QString current = *profile->currentGroupName;
    if (lists(current)) {
        updateCurrentSelectedMap(globalName, current);
        return;
    }
    // If Media is current but not listed in GLOBAL, and A is selected in Media, then GLOBAL gets
    // A, provided it lists A.
    const QString chosen = profile->selectedMap.value(current);
    if (chosen.isEmpty() || isSpecialProxy(chosen)) {
        return;
    }
    if (lists(chosen)) {
        updateCurrentSelectedMap(globalName, chosen);
    }
}

// Settles which proxy GLOBAL should use and returns it, or none when the choice is empty and the
// group is missing or has only special entries.
std::optional<QString> ProxiesAction::fixGlobalGroupProxySelection()
{
    syncRuleGroupProxyToGlobal(kGlobal);
    // Read after the sync, which may just have stored a new choice for GLOBAL.
    const std::optional<Profile> profile = _actions.services().container.read(currentProfileProvider);
    QString choice = profile ? profile->selectedMap.value(kGlobal) : QString();
    if (choice.isEmpty()) {
        const std::optional<Group> global = findGroup(kGlobal);
        if (!global) {
            return std::nullopt;
        }
        const std::optional<QString> first = findFirstAvailableProxy(*global);
        if (!first) {
            return std::nullopt;
        }
        choice = *first;
    }
    // Goes through the map update even for a stored choice, so that a stored DIRECT is replaced by
    // an ordinary proxy.
    return updateCurrentSelectedMap(kGlobal, choice);
}

void ProxiesAction::pruneStaleDelayCache()
{
    const ActionServices& s = _actions.services();
    const DelayMap delays = s.container.read(delayDataSourceProvider);
    if (delays.isEmpty()) {
        return;
    }
    // Delays are keyed by test URL. If X is in use, a cache holding only X is kept; one holding Y,
    // or both X and Y, is dropped entirely.
    if (delays.size() == 1 && delays.contains(s.container.read(effectiveTestUrlProvider))) {
        return;
    }
    onEffectiveTestUrlChanged();
}

void ProxiesAction::onEffectiveTestUrlChanged()
{
    const ActionServices& s = _actions.services();
    CommonPrint::log(QStringLiteral("effective test url changed, refreshing delay cache"));
    // Cleared first, so the group reload below cannot sort by delays measured against the old URL.
    s.container.notifier(delayDataSourceProvider).setState(DelayMap());
    // Before initialisation the core is not told; the cache is cleared and the reload scheduled
    // all the same.
    if (s.container.read(initProvider)) {
        detached(_actions.setup().syncCoreTestUrl(), _lifetime.watch(), "ProxiesAction syncCoreTestUrl");
    }
    updateGroupsDebounce(kGroupsAfterTestUrlMs);
}

} // namespace korvel::actions
