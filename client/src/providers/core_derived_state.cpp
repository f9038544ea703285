/*
 * Computes the values that follow from settings, run time and profiles, each as a provider that
 * re-runs when something it watches changes. Selectors cut an input down to the fields needed, so
 * unrelated edits cause no recomputation. The profile chain leads from the current id through
 * profileProvider and setupStateProvider to currentSetupStateProvider, the one asynchronous part,
 * while the proxy, guard and DNS entries combine the run time directly with the settings.
 */
#include "providers/core_derived_state.h"

#include "util/format.h"
#include "database/database.h"
#include "models/constants.h"
#include "panel/remote_config_service.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"
#include "providers/setting_providers.h"

#include <algorithm>

namespace korvel::providers {
namespace {

// As a selector this reduces the run time to set or not set, so a ticking value does not re-run
// the watchers.
bool hasRunTime(const std::optional<qint64>& runTime) { return runTime.has_value(); }

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The reads of one snapshot; `ref` lives as long as this computation.
QCoro::Task<SetupState> computeSetupState(state::Ref& ref, std::optional<qint64> id)
{
    // In every branch ref is used only before the first co_await; keep new reads and watches there
    // too, so that nothing touches ref after a suspension.
    const std::optional<Profile> profile = ref.watch(profileProvider(id));
    SetupState out;
    out.profileId = id;
    if (profile && profile->lastUpdateDate) {
        out.profileLastUpdateDate = profile->lastUpdateDate->toMSecsSinceEpoch();
    }
    // An id without a profile is treated as standard, so it takes the added-rules branch below.
    out.overwriteType = profile ? profile->overwriteType : OverwriteType::standard;
    out.dns = ref.watch(patchClashConfigProvider, [](const ClashConfig& config) { return config.dns; });
    out.overrideDns = ref.watch(overrideDnsProvider);
    // Without an id the snapshot holds just the DNS settings and the defaults. The return also
    // guarantees that the later uses of *id have a value.
    if (!id) {
        co_return out;
    }
    if (out.overwriteType == OverwriteType::standard) {
        QCoro::Task<QList<Rule>> added = ref.future(addedRuleStreamProvider(*id));
        out.addedRules = co_await added;
    } else if (out.overwriteType == OverwriteType::custom) {
        // Custom profiles bring their own rules and groups, each fetched once per computation, the
        // groups after the rules have arrived. addedRules stays at its default here.
        database::Database* db = ref.read(databaseProvider);
        QCoro::Task<QList<Rule>> rules = db->rulesDao().queryProfileCustomRules(*id).get();
        out.rules = co_await rules;
        QCoro::Task<QList<ProxyGroup>> groups = db->proxyGroupsDao().query(*id).get();
        out.proxyGroups = co_await groups;
    } else if (profile && profile->scriptId) {
        QCoro::Task<std::optional<Script>> script =
            ref.read(databaseProvider)->scriptsDao().get(*profile->scriptId).getSingleOrNull();
        out.script = co_await script;
    }
    co_return out;
}

} // namespace

// The built-in value is null, which remoteConfigProvider turns into no configuration. This is the
// only entry here declared keepAlive.
const state::Provider<panel::RemoteConfigService*> remoteConfigServiceProvider{
    "remoteConfigServiceProvider", [](state::Ref&) -> panel::RemoteConfigService* { return nullptr; },
    state::Lifetime::keepAlive};

const state::Provider<bool> isStartProvider{"isStartProvider",
                                            [](state::Ref& ref) { return ref.watch(runTimeProvider, hasRunTime); }};

// The checks run from permission to network name to exclusion list, and each early return leaves
// the later inputs unwatched. With "Office" excluded, being on "Office" gives true; an unknown or
// empty name gives false.
const state::Provider<bool> suspendProvider{"suspendProvider", [](state::Ref& ref) {
                                                const bool granted = ref.watch(locationPermissionsProvider, [](auto p) {
                                                    return p == WifiSsidPermission::granted;
                                                });
                                                if (!granted) {
                                                    return false;
                                                }
                                                const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
                                                if (!ssid || ssid->isEmpty()) {
                                                    return false;
                                                }
                                                return ref.watch(excludeSSIDsProvider).contains(*ssid);
                                            }};

const state::Provider<ProxyState> proxyStateProvider{
    "proxyStateProvider", [](state::Ref& ref) {
        const bool suspended = ref.watch(suspendProvider);
        const bool running = ref.watch(runTimeProvider, hasRunTime);
        // Both fields travel in one pair, so a single watch covers them and changes to other
        // network settings are ignored.
        const auto network = ref.watch(networkSettingProvider, [](const NetworkProps& props) {
            return VM2<bool, QList<QString>>{props.systemProxy, props.bypassDomain};
        });
        const qint64 port = ref.watch(patchClashConfigProvider, [](const ClashConfig& c) { return c.mixedPort; });
        // Suspension clears only the first field: a run on an excluded network gives false there,
        // while the system proxy switch, bypass list and port keep their configured values.
        return ProxyState{running && !suspended, network.a, network.b, port};
    }};

const state::Provider<std::optional<ProxyGuardParams>> proxyGuardParamsProvider{
    "proxyGuardParamsProvider", [](state::Ref& ref) -> std::optional<ProxyGuardParams> {
        const bool running = ref.watch(runTimeProvider, hasRunTime);
        // The fields a to d are, in order, the system proxy switch, the guard switch, the interval
        // and the bypass list.
        const auto network = ref.watch(networkSettingProvider, [](const NetworkProps& props) {
            return VM4<bool, bool, qint64, QList<QString>>{props.systemProxy, props.enableProxyGuard,
                                                           props.proxyGuardDuration, props.bypassDomain};
        });
        if (!running || !network.a || !network.b) {
            return std::nullopt;
        }
        const qint64 port = ref.watch(patchClashConfigProvider, [](const ClashConfig& c) { return c.mixedPort; });
        // The stored duration is forced into the allowed range: 2 becomes 5, 900 becomes 600, and
        // 30 stays 30.
        return ProxyGuardParams{port, network.d,
                                std::clamp(network.c, ProxyGuardParams::minInterval, ProxyGuardParams::maxInterval)};
    }};

const state::Provider<UpdateParams> updateParamsProvider{
    "updateParamsProvider", [](state::Ref& ref) {
        const RouteMode routeMode =
            ref.watch(networkSettingProvider, [](const NetworkProps& props) { return props.routeMode; });
        // The route mode is captured by the selector, so a change of it re-runs the provider and
        // builds a new selector. Selecting the finished UpdateParams means that configuration
        // edits outside them go unnoticed.
        return ref.watch(patchClashConfigProvider,
                         [routeMode](const ClashConfig& config) { return UpdateParams::from(config, routeMode); });
    }};

const state::Family<std::optional<qint64>, state::Provider<std::optional<Profile>>> profileProvider{
    "profileProvider", [](state::Ref& ref, std::optional<qint64> id) {
        // The list is searched inside the selector, so editing one profile does not re-run the
        // watchers of another id.
        return ref.watch(profilesProvider, [id](const QList<Profile>& profiles) { return getProfile(profiles, id); });
    }};

const state::Provider<std::optional<Profile>> currentProfileProvider{
    "currentProfileProvider",
    [](state::Ref& ref) { return ref.watch(profileProvider(ref.watch(currentProfileIdProvider))); }};

const state::Family<std::optional<qint64>, state::FutureProvider<SetupState>> setupStateProvider{
    "setupStateProvider", [](state::Ref& ref, std::optional<qint64> id) { return computeSetupState(ref, id); }};

const state::Provider<std::optional<SetupState>> currentSetupStateProvider{
    "currentSetupStateProvider", [](state::Ref& ref) -> std::optional<SetupState> {
        const state::AsyncValue<SetupState>& snapshot =
            ref.watch(setupStateProvider(ref.watch(currentProfileIdProvider)));
        // Tested first, so a failed computation gives none whatever valueOrNull would return.
        if (snapshot.hasError()) {
            return std::nullopt;
        }
        return snapshot.valueOrNull();
    }};

const state::Provider<std::optional<RemoteConfig>> remoteConfigProvider{
    "remoteConfigProvider", [](state::Ref& ref) -> std::optional<RemoteConfig> {
        panel::RemoteConfigService* service = ref.read(remoteConfigServiceProvider);
        return service ? service->currentConfig() : std::nullopt;
    }};

const state::Provider<QString> effectiveTestUrlProvider{
    "effectiveTestUrlProvider", [](state::Ref& ref) {
        const std::optional<QString> remote =
            ref.watch(remoteConfigProvider, [](const std::optional<RemoteConfig>& config) -> std::optional<QString> {
                // An empty remote URL becomes none here, so resolveTestUrl receives an absent
                // value and not an empty string.
                return config ? nonEmpty(config->serviceTestUrl) : std::nullopt;
            });
        const QString user = ref.watch(appSettingProvider, [](const AppSettingProps& props) { return props.testUrl; });
        return resolveTestUrl(remote, user);
    }};

const state::Family<std::optional<QString>, state::Provider<QString>> realTestUrlProvider{
    "realTestUrlProvider", [](state::Ref& ref, std::optional<QString> url) {
        // A usable argument returns before effectiveTestUrlProvider is watched, so later changes
        // of the settings do not affect that entry. "  u  " gives "u", while none or "   " falls
        // through to the effective URL.
        if (url && !url->trimmed().isEmpty()) {
            return url->trimmed();
        }
        return string_ext::takeFirstValid(ref.watch(effectiveTestUrlProvider), {});
    }};

const state::Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider{
    "autoSetSystemDnsStateProvider", [](state::Ref& ref) {
        const bool running = ref.watch(runTimeProvider, hasRunTime);
        const bool tun = ref.watch(patchClashConfigProvider, [](const ClashConfig& c) { return c.tun.enable; });
        const bool authorized = ref.watch(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
        const bool autoDns =
            ref.watch(networkSettingProvider, [](const NetworkProps& props) { return props.autoSetSystemDns; });
        // The first value needs all three conditions: a run with TUN on but not yet authorised
        // gives false. The second passes the switch on unchanged, so a reader can tell a disabled
        // feature from an inactive TUN.
        return VM2<bool, bool>{running && tun && authorized, autoDns};
    }};

KORVEL_RECORD_DEFINE(ProxyGuardParams)

} // namespace korvel::providers
