/*
 * Keeps each part of the stored configuration in its own value provider and converts both ways
 * between those parts and one Config. buildConfigOverrides splits a loaded Config into starting
 * values, configProvider watches the parts and rebuilds the whole, and savePreferencesDebounce
 * reads that whole when its wait ends and hands it to the coroutine that writes it. A part has to
 * appear in both the split and the join, or it is lost at start-up or on a save.
 */
#include "providers/setting_providers.h"

#include "util/common_print.h"
#include "storage/preferences.h"

namespace korvel::providers {
namespace {

// Nobody awaits it: a failure is logged here.
QCoro::Task<> saveConfig(storage::Preferences& preferences, Config config)
{
    try {
        // The coroutine owns its copy of config, so later changes don't reach a write in progress.
        // preferences is only a reference and has to live until the write has ended.
        const bool saved = co_await preferences.saveConfig(config);
        if (!saved) {
            // A false result and an exception are separate ways to fail, and each leaves its own
            // log entry.
            CommonPrint::log(QStringLiteral("savePreferences failed"), LogLevel::warning);
        }
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Saving the preferences"));
    }
}

} // namespace

const SettingProvider<AppSettingProps> appSettingProvider =
    state::valueProvider("appSettingProvider", AppSettingProps{});
const SettingProvider<WindowProps> windowSettingProvider = state::valueProvider("windowSettingProvider", WindowProps{});
const SettingProvider<VpnProps> vpnSettingProvider = state::valueProvider("vpnSettingProvider", VpnProps{});
const SettingProvider<NetworkProps> networkSettingProvider =
    state::valueProvider("networkSettingProvider", NetworkProps{});
const SettingProvider<ThemeProps> themeSettingProvider =
    state::valueProvider("themeSettingProvider", ThemeProps::defaults());
// Starts as an empty optional, so having no id stays distinct from the id 0.
const SettingProvider<std::optional<qint64>> currentProfileIdProvider =
    state::valueProvider("currentProfileIdProvider", std::optional<qint64>());
const SettingProvider<bool> overrideDnsProvider = state::valueProvider("overrideDnsProvider", false);
const SettingProvider<ProxiesStyleProps> proxiesStyleSettingProvider =
    state::valueProvider("proxiesStyleSettingProvider", ProxiesStyleProps{});
const SettingProvider<ClashConfig> patchClashConfigProvider =
    state::valueProvider("patchClashConfigProvider", ClashConfig{});
const SettingProvider<QList<QString>> excludeSSIDsProvider =
    state::valueProvider("excludeSSIDsProvider", QList<QString>());

// watch, unlike read, ties the joined value to its parts: a change in one of them rebuilds the
// Config and reaches whoever watches it. A part fetched with read would change without a save
// being asked for.
const state::Provider<Config> configProvider{"configProvider", [](state::Ref& ref) {
                                                 Config config;
                                                 config.currentProfileId = ref.watch(currentProfileIdProvider);
                                                 config.overrideDns = ref.watch(overrideDnsProvider);
                                                 config.appSettingProps = ref.watch(appSettingProvider);
                                                 config.networkProps = ref.watch(networkSettingProvider);
                                                 config.vpnProps = ref.watch(vpnSettingProvider);
                                                 config.themeProps = ref.watch(themeSettingProvider);
                                                 config.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
                                                 config.windowProps = ref.watch(windowSettingProvider);
                                                 config.patchClashConfig = ref.watch(patchClashConfigProvider);
                                                 config.excludeSSIDs = ref.watch(excludeSSIDsProvider);
                                                 return config;
                                             }};

QList<state::Override> buildConfigOverrides(const Config& config)
{
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps),
        windowSettingProvider.overrideWithValue(config.windowProps),
        vpnSettingProvider.overrideWithValue(config.vpnProps),
        networkSettingProvider.overrideWithValue(config.networkProps),
        themeSettingProvider.overrideWithValue(config.themeProps),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId),
        overrideDnsProvider.overrideWithValue(config.overrideDns),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
        patchClashConfigProvider.overrideWithValue(config.patchClashConfig),
        excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs),
    };
}

void savePreferencesDebounce(state::Container& container, storage::Preferences& preferences, Debouncer& debouncer)
{
    // Reading configProvider inside the callback gives the state at the moment it runs, including
    // changes made after the last call. The task that saveConfig returns is dropped here; a QCoro
    // task runs on without being awaited.
    debouncer.call(FunctionTag::savePreferences,
                   [&container, &preferences] { saveConfig(preferences, container.read(configProvider)); });
}

} // namespace korvel::providers
