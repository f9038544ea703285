#pragma once

// The user's stored configuration in the state container: one notifier per part of Config, and configProvider
// joining them into one Config again. At start-up buildConfigOverrides gives the notifiers the stored values;
// every change of configProvider is saved with savePreferencesDebounce, the one debounced save (the shell's state
// binding watches it).

#include "util/debouncer.h"
#include "models/config.h"
#include "state/container.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::storage {
class Preferences;
}

namespace korvel::providers {

template <class T>
using SettingProvider = state::ValueProvider<T>;

extern const SettingProvider<AppSettingProps> appSettingProvider;
extern const SettingProvider<WindowProps> windowSettingProvider;
extern const SettingProvider<VpnProps> vpnSettingProvider;
extern const SettingProvider<NetworkProps> networkSettingProvider;
extern const SettingProvider<ThemeProps> themeSettingProvider;
extern const SettingProvider<std::optional<qint64>> currentProfileIdProvider;
extern const SettingProvider<bool> overrideDnsProvider;
extern const SettingProvider<ProxiesStyleProps> proxiesStyleSettingProvider;
extern const SettingProvider<ClashConfig> patchClashConfigProvider;
extern const SettingProvider<QList<QString>> excludeSSIDsProvider;

// The Config made of the ten setting notifiers.
extern const state::Provider<Config> configProvider;

// The ten notifiers starting with the parts of config, in the order of the list above.
QList<state::Override> buildConfigOverrides(const Config& config);

// Saves the configuration once no further call came for 600 ms (the debouncer's savePreferences tag), with the
// configuration as it is then. A failed save is logged. The container and the store must outlive the wait.
void savePreferencesDebounce(state::Container& container, storage::Preferences& preferences, Debouncer& debouncer);

} // namespace korvel::providers
