/*
 * Switches campus mode on and off by rewriting the hosts table of the configuration patch, and
 * remembers in the preferences which domains it put there. Switching on gathers the hosts first,
 * then writes the patch, the managed list and the flag, and only then restarts the core. Switching
 * off takes the same path without gathering. The managed list ties the runs together: each write
 * uses the list of the previous one to tell the mode's entries from the rest. Errors from
 * switching on or off end in a log line and a notice, while a refresh passes them to its caller.
 */
#include "pages/dashboard/campus_mode.h"

#include "base/errors.h"
#include "base/json.h"
#include "l10n/app_localizations.h"
#include "pages/settings/setting_writes.h"
#include "providers/core_derived_state.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::dashboard {

// Providers tell their listeners about a new value, so setting the line here is also what makes
// the tile's chip follow.
const state::ValueProvider<CampusOperator> campusOperatorProvider =
    state::valueProvider(QStringLiteral("campusOperatorProvider"), CampusOperator::automatic);

QString campusOperatorLabel(CampusOperator op)
{
    switch (op) {
    case CampusOperator::automatic:
        return QStringLiteral("自动");
    case CampusOperator::telecom:
        return QStringLiteral("穿透1线路");
    case CampusOperator::unicom:
        return QStringLiteral("穿透2线路");
    case CampusOperator::mobile:
        return QStringLiteral("穿透3线路");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new line is added without a label.
    return {};
}

std::optional<QString> campusOperatorSubnet(CampusOperator op)
{
    switch (op) {
    case CampusOperator::automatic:
        // Without a subnet the resolve hook is handed none, so the answer is not steered towards
        // one operator's line.
        return std::nullopt;
    case CampusOperator::telecom:
        return QStringLiteral("202.96.128.0/24");
    case CampusOperator::unicom:
        return QStringLiteral("123.123.123.0/24");
    case CampusOperator::mobile:
        return QStringLiteral("211.136.192.0/24");
    }
    return std::nullopt;
}

bool isCampusNetworkEnabledSync(state::Container& container)
{
    const ClashConfig& patch = container.read(providers::patchClashConfigProvider);
    // Broader than the last fallback of storedEnabled, which demands override-DNS: use-hosts with
    // a single hosts entry already counts as on here.
    return patch.dns.useHosts && (container.read(providers::overrideDnsProvider) || !patch.hosts.isEmpty());
}

QSet<QString> parseManagedHostKeys(const std::optional<QString>& stored)
{
    QSet<QString> keys;
    if (!stored || stored->trimmed().isEmpty()) {
        return keys;
    }
    try {
        const Json json = parseJson(*stored);
        if (!json.is_array()) {
            // Valid JSON that is not a list, such as an object or a number, counts as nothing
            // stored.
            return keys;
        }
        for (const Json& item : json) {
            if (item.is_string()) {
                const QString key = qstr(item).trimmed();
                if (!key.isEmpty()) {
                    keys.insert(key);
                }
            }
        }
    } catch (const std::exception&) {
        // Text that cannot be parsed gives an empty set too. That has a consequence:
        // applyEnabled(false) clears the whole hosts table when the managed set is empty.
        return {};
    }
    return keys;
}

// Removal comes before adding, so a domain that is both managed and added ends with its new
// address. With current {a:1, b:2, c:3}, managed {b} and added {c:9, d:4} the result is {a:1, c:9,
// d:4}: b goes, c is replaced, a stays.
HostsMap mergeCampusHosts(const HostsMap& current, const QSet<QString>& managed, const HostsMap& added)
{
    HostsMap next;
    for (const auto& [domain, address] : current) {
        if (!managed.contains(domain)) {
            next.insert(domain, address);
        }
    }
    for (const auto& [domain, address] : added) {
        next.insert(domain, address);
    }
    return next;
}

bool sameHosts(const HostsMap& a, const HostsMap& b)
{
    // Domains are unique within a map, so with equal sizes it is enough to look up every domain of
    // one map in the other; the reverse check would find nothing more.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [domain, address] : a) {
        const QString* other = b.find(domain);
        // The lookup gives null for a missing domain, which must be tested before the address is
        // compared.
        if (!other || *other != address) {
            return false;
        }
    }
    return true;
}

CampusNetwork::CampusNetwork(state::Container& container, storage::Preferences& preferences, CampusHooks hooks,
                             QObject* parent)
    : QObject(parent), _container(container), _preferences(preferences), _hooks(std::move(hooks))
{
    // The tile follows the patch's hosts and use-hosts, the override-DNS switch and the line.
    auto emitChanged = [this] { emit changed(); };
    // The callbacks ignore the value they get, so a patch change unrelated to hosts also emits the
    // signal; listeners must read the state again instead of assuming that it differs.
    container.value(providers::patchClashConfigProvider, this, [emitChanged](const ClashConfig&) { emitChanged(); });
    container.value(providers::overrideDnsProvider, this, [emitChanged](bool) { emitChanged(); });
    container.value(campusOperatorProvider, this, [emitChanged](CampusOperator) { emitChanged(); });
}

bool CampusNetwork::shownEnabled() const { return isCampusNetworkEnabledSync(_container); }

CampusOperator CampusNetwork::currentOperator() const { return _container.read(campusOperatorProvider); }

QCoro::Task<QSet<QString>> CampusNetwork::loadManagedHostKeys()
{
    const std::optional<QString> stored = co_await _preferences.getString(kCampusManagedKeysKey);
    co_return parseManagedHostKeys(stored);
}

QCoro::Task<> CampusNetwork::saveManagedHostKeys(QSet<QString> keys)
{
    // An empty set is stored as no entry at all, which loadManagedHostKeys reads back as an empty
    // set.
    if (keys.isEmpty()) {
        co_await _preferences.remove(kCampusManagedKeysKey);
        co_return;
    }
    Json list = Json::array();
    // A set has no fixed iteration order; sorting makes equal sets give equal text, so b.com and
    // a.com are written as ["a.com","b.com"] every time.
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    for (const QString& key : sorted) {
        list.push_back(key.toStdString());
    }
    co_await _preferences.setString(kCampusManagedKeysKey, dumpJson(list));
}

QCoro::Task<bool> CampusNetwork::storedEnabled()
{
    const std::optional<QString> flag = co_await _preferences.getString(kCampusEnabledKey);
    // An absent flag equals neither text, so it falls through to the guesses below, as does any
    // other stored value.
    if (flag == QStringLiteral("1")) {
        co_return true;
    }
    if (flag == QStringLiteral("0")) {
        co_return false;
    }
    // No usable flag: a non-empty managed list shows that the mode has put entries in and not yet
    // taken them out.
    const QSet<QString> managed = co_await loadManagedHostKeys();
    if (!managed.isEmpty()) {
        co_return true;
    }
    co_return _container.read(providers::patchClashConfigProvider)
        .dns.useHosts&& _container.read(providers::overrideDnsProvider);
}

QCoro::Task<> CampusNetwork::applyEnabled(bool enabled, HostsMap hosts)
{
    // Loaded before anything is written, because both branches need the previous list and both
    // replace it further down.
    const QSet<QString> managed = co_await loadManagedHostKeys();
    if (enabled) {
        // Dropping the old managed domains first keeps servers of an earlier profile from piling
        // up: with b managed and only d given, b leaves the table.
        const HostsMap next =
            mergeCampusHosts(_container.read(providers::patchClashConfigProvider).hosts, managed, hosts);
        settings::updatePatch(_container, [&next](ClashConfig& patch) {
            patch.hosts = next;
            patch.dns.useHosts = true;
        });
        // Only the domains given now are recorded, not the union with the old list, since the
        // merge has just removed the old ones.
        QSet<QString> domains;
        for (const auto& entry : hosts) {
            domains.insert(entry.first);
        }
        co_await saveManagedHostKeys(domains);
    } else {
        const ClashConfig& patch = _container.read(providers::patchClashConfigProvider);
        // Read before the patch is updated, because the update below may turn use-hosts off and
        // the answer would then be lost. Override-DNS is switched off only when both were on.
        const bool bothOn = patch.dns.useHosts && _container.read(providers::overrideDnsProvider);
        // Without the list of what the mode put in, nothing tells its entries apart: all go.
        const HostsMap next = managed.isEmpty() ? HostsMap() : mergeCampusHosts(patch.hosts, managed, {});
        settings::updatePatch(_container, [&next](ClashConfig& config) {
            config.hosts = next;
            // Entries that the mode did not add keep use-hosts on. With hosts {a, b} and b
            // managed, a remains and use-hosts stays true; with both managed the table is empty
            // and it turns false.
            config.dns.useHosts = !next.isEmpty();
        });
        if (bothOn) {
            _container.notifier(providers::overrideDnsProvider).setState(false);
        }
        QSet<QString> none;
        co_await saveManagedHostKeys(none);
    }
    // The flag is written last, so an exception from an earlier step leaves the previous flag in
    // place.
    co_await _preferences.setString(kCampusEnabledKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

QCoro::Task<RemoteConfig> CampusNetwork::remoteConfig()
{
    // A configuration already at hand avoids the fetch. With neither hook set, a
    // default-constructed one is returned, and campusHosts carries on with whatever entries that
    // holds.
    if (_hooks.currentRemoteConfig) {
        if (std::optional<RemoteConfig> current = _hooks.currentRemoteConfig()) {
            co_return *current;
        }
    }
    if (!_hooks.fetchRemoteConfig) {
        co_return RemoteConfig();
    }
    const RemoteConfig fetched = co_await _hooks.fetchRemoteConfig();
    co_return fetched;
}

// Tries the published entries, then the current profile. The flag forRefresh chooses how an empty
// outcome is reported: a refresh sets *nothing and returns an empty map, while switching on throws
// a CampusError whose text names the step that failed. The pointer is written only in the refresh
// case and never set to false, so the caller initialises it.
QCoro::Task<HostsMap> CampusNetwork::campusHosts(bool forRefresh, bool* nothing)
{
    const auto& texts = l10n::currentAppLocalizations();
    const RemoteConfig config = co_await remoteConfig();
    const std::optional<QString> subnet = campusOperatorSubnet(currentOperator());
    HostsMap hosts = parseCampusHosts(config.campusHostEntries);
    // One usable published entry is enough to skip the profile and the resolvers altogether.
    if (!hosts.isEmpty()) {
        co_return hosts;
    }
    const std::optional<qint64> id = _container.read(providers::currentProfileIdProvider);
    // Stays empty when no profile is selected or when the selected id is not in the list; both
    // cases end at the last check of this method.
    std::optional<Profile> profile;
    if (id) {
        for (const Profile& p : _container.read(providers::profilesProvider)) {
            if (p.id == *id) {
                profile = p;
            }
        }
    }
    if (profile) {
        QStringList domains;
        if (_hooks.profileDomains) {
            domains = co_await _hooks.profileDomains(*profile);
        }
        // A missing profileDomains hook looks the same as a profile without domains.
        if (domains.isEmpty()) {
            if (forRefresh) {
                *nothing = true;
                co_return HostsMap();
            }
            throw CampusError(texts.failedToExtractDomain().toStdString());
        }
        if (_hooks.resolve) {
            hosts = co_await _hooks.resolve(domains, subnet);
        }
        // Partial success is accepted: if one domain out of five resolves, that one is pinned.
        // Only an empty map counts as failure, which is also what a missing resolve hook gives.
        if (hosts.isEmpty()) {
            if (forRefresh) {
                *nothing = true;
                co_return HostsMap();
            }
            throw CampusError(texts.domainIpResolutionFailed().toStdString());
        }
    }
    // Hosts can be empty here only when there was no profile, since the branch above has returned
    // or thrown in its own empty cases.
    if (hosts.isEmpty()) {
        if (forRefresh) {
            *nothing = true;
            co_return HostsMap();
        }
        throw CampusError(texts.noFoundSubscription().toStdString());
    }
    co_return hosts;
}

void CampusNetwork::fail(const std::exception_ptr& error)
{
    const QString text = errorText(error);
    CommonPrint::log(l10n::currentAppLocalizations().campusNetworkMode() + QStringLiteral(" ===> ") + text,
                     LogLevel::warning);
    if (_hooks.showError) {
        _hooks.showError(QStringLiteral("Exception: ") + text);
    }
}

QCoro::Task<> CampusNetwork::toggle(bool on)
{
    // Switching off needs no confirmation.
    if (!on) {
        co_await disable();
        co_return;
    }
    // The question may stay open for long, and this object can be destroyed meanwhile; the pointer
    // then turns null and enable is not called on a dead object. Without a confirm hook the answer
    // counts as yes.
    const QPointer self(this);
    bool confirmed = true;
    if (_hooks.confirmEnable) {
        confirmed = co_await _hooks.confirmEnable();
    }
    if (confirmed && self) {
        co_await enable();
    }
}

QCoro::Task<> CampusNetwork::enable()
{
    std::exception_ptr failure;
    try {
        co_await runEnable();
    } catch (...) {
        // Everything thrown by runEnable is caught here, including types not derived from
        // std::exception, and goes to fail, so callers such as toggle and pickOperator don't see
        // it.
        failure = std::current_exception();
    }
    if (failure) {
        fail(failure);
    }
}

QCoro::Task<> CampusNetwork::runEnable()
{
    const QPointer self(this);
    bool nothing = false;
    // Gathered before the first write: if this throws, the patch, the preferences and the core are
    // left as they were.
    const HostsMap hosts = co_await campusHosts(false, &nothing);
    co_await applyEnabled(true, hosts);
    // The restart must follow applyEnabled, so that the core starts with the new hosts in the
    // patch.
    if (_hooks.restartCore) {
        co_await _hooks.restartCore();
    }
    // A fresh download of the subscription behind the profile; its failure changes nothing here.
    const std::optional<Profile> profile = _container.read(providers::currentProfileProvider);
    // A profile without an address has nothing to download and is skipped.
    if (profile && !profile->url.isEmpty() && _hooks.updateProfile) {
        try {
            co_await _hooks.updateProfile(*profile);
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("Updating the profile after campus mode"), LogLevel::info);
        }
    }
    if (self && _hooks.showMessage) {
        _hooks.showMessage(l10n::currentAppLocalizations().campusNetworkEnabled());
    }
}

QCoro::Task<> CampusNetwork::disable()
{
    std::exception_ptr failure;
    try {
        co_await runDisable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        fail(failure);
    }
}

QCoro::Task<> CampusNetwork::runDisable()
{
    const QPointer self(this);
    HostsMap none;
    // The hosts argument is ignored when switching off; the entries to remove come from the stored
    // managed list.
    co_await applyEnabled(false, none);
    if (_hooks.restartCore) {
        co_await _hooks.restartCore();
    }
    if (self && _hooks.showMessage) {
        _hooks.showMessage(l10n::currentAppLocalizations().campusNetworkDisabled());
    }
}

QCoro::Task<> CampusNetwork::pickOperator()
{
    if (!_hooks.pickOperator) {
        co_return;
    }
    const QPointer self(this);
    // Kept from before the picker opens, so that choosing the same line again ends here without a
    // restart.
    const CampusOperator current = currentOperator();
    const std::optional<CampusOperator> chosen = co_await _hooks.pickOperator(current);
    if (!self || !chosen || *chosen == current) {
        co_return;
    }
    // Must come before enable, because campusHosts reads the operator from the provider to pick
    // the subnet.
    _container.notifier(campusOperatorProvider).setState(*chosen);
    // While the mode is on, the whole switch-on runs again without asking, since enable bypasses
    // the confirmation in toggle. While it is off, only the choice is kept and a message says so.
    if (shownEnabled()) {
        co_await enable();
    } else if (_hooks.showMessage) {
        _hooks.showMessage(QStringLiteral("已切换为「") + campusOperatorLabel(*chosen)
                           + QStringLiteral("」，开启穿透模式后生效"));
    }
}

QCoro::Task<bool> CampusNetwork::refreshHostsIfEnabled()
{
    // Goes by the stored flag first rather than by what the tile shows, so a patch changed
    // elsewhere does not decide alone.
    const bool on = co_await storedEnabled();
    if (!on) {
        co_return false;
    }
    bool nothing = false;
    const HostsMap hosts = co_await campusHosts(true, &nothing);
    if (nothing || hosts.isEmpty()) {
        co_return false;
    }
    const QSet<QString> managed = co_await loadManagedHostKeys();
    const HostsMap current = _container.read(providers::patchClashConfigProvider).hosts;
    // Compares the table as it would become with the table as it is, to spare a core restart. With
    // current {a:1, b:2}, b managed and b:2 resolved again, the merge equals current and nothing
    // is written; b:3 would go on to the write and the restart.
    if (sameHosts(mergeCampusHosts(current, managed, hosts), current)) {
        co_return false;
    }
    co_await applyEnabled(true, hosts);
    if (_hooks.restartCore) {
        co_await _hooks.restartCore();
    }
    co_return true;
}

} // namespace korvel::dashboard
