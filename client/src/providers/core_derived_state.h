#pragma once

// Values derived from the settings, the run-time state and the stored profiles that the connect road, the pushes
// of core settings and the system proxy read. Every entry is computed lazily, watches the narrowest part of its
// inputs and is discarded once nothing watches it.

#include "base/record.h"
#include "models/app_state.h"
#include "models/core_params.h"
#include "models/remote_config.h"
#include "models/vm.h"
#include "state/container.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::panel {
class RemoteConfigService;
}

namespace korvel::providers {

// What the proxy guard re-applies, and how often.
struct ProxyGuardParams {
    static constexpr qint64 minInterval = 5;
    static constexpr qint64 maxInterval = 600;

    qint64 port = 0;
    QList<QString> bypassDomain;
    // Seconds, within minInterval..maxInterval.
    qint64 interval = 30;
};
KORVEL_RECORD(ProxyGuardParams, KORVEL_FIELD(port), KORVEL_FIELD(bypassDomain), KORVEL_FIELD(interval))

// The remote configuration service whose configuration remoteConfigProvider shows; none gives no configuration.
extern const state::Provider<panel::RemoteConfigService*> remoteConfigServiceProvider;

// A run time is set.
extern const state::Provider<bool> isStartProvider;
// The run is paused on an excluded Wi-Fi network; never without the Wi-Fi name permission.
extern const state::Provider<bool> suspendProvider;
extern const state::Provider<ProxyState> proxyStateProvider;
// None unless a run is on with the system proxy and the guard switched on.
extern const state::Provider<std::optional<ProxyGuardParams>> proxyGuardParamsProvider;
// The settings the core receives with updateConfig.
extern const state::Provider<UpdateParams> updateParamsProvider;

// The profile of an id; none for no id or an unknown one.
extern const state::Family<std::optional<qint64>, state::Provider<std::optional<Profile>>> profileProvider;
extern const state::Provider<std::optional<Profile>> currentProfileProvider;

// What the core's configuration of a profile depends on; fails when a database read fails.
extern const state::Family<std::optional<qint64>, state::FutureProvider<SetupState>> setupStateProvider;
// The current profile's snapshot; none while the first computation runs or after it failed.
extern const state::Provider<std::optional<SetupState>> currentSetupStateProvider;

// The configuration the remote configuration service holds; it watches nothing, so the owner invalidates it
// whenever a new configuration is published.
extern const state::Provider<std::optional<RemoteConfig>> remoteConfigProvider;
// The user's test URL when valid, else the remote one when valid, else the built-in default.
extern const state::Provider<QString> effectiveTestUrlProvider;
// The given URL trimmed when not blank, else the effective test URL trimmed ("" when blank).
extern const state::Family<std::optional<QString>, state::Provider<QString>> realTestUrlProvider;
// a: a run with TUN switched on and authorised; b: the automatic system DNS switch.
extern const state::Provider<VM2<bool, bool>> autoSetSystemDnsStateProvider;

} // namespace korvel::providers
