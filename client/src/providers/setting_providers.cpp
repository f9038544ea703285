#include "providers/setting_providers.h"

#include "common/common_print.h"
#include "common/storage/preferences.h"

namespace korvel::providers {
namespace {

template <class T>
SettingProvider<T> setting(const char* name, T initial)
{
    return SettingProvider<T>(QString::fromLatin1(name), [initial] {
        return std::make_unique<state::ValueNotifier<T>>(initial);
    });
}

QCoro::Task<> saveConfig(storage::Preferences& preferences, Config config)
{
    const bool saved = co_await preferences.saveConfig(config);
    if (!saved) {
        CommonPrint::log(QStringLiteral("savePreferences failed"), LogLevel::warning);
    }
}

} // namespace

const SettingProvider<AppSettingProps> appSettingProvider = setting("appSettingProvider", AppSettingProps{});
const SettingProvider<WindowProps> windowSettingProvider = setting("windowSettingProvider", WindowProps{});
const SettingProvider<VpnProps> vpnSettingProvider = setting("vpnSettingProvider", VpnProps{});
const SettingProvider<NetworkProps> networkSettingProvider = setting("networkSettingProvider", NetworkProps{});
const SettingProvider<ThemeProps> themeSettingProvider = setting("themeSettingProvider", ThemeProps::defaults());
const SettingProvider<std::optional<qint64>> currentProfileIdProvider =
    setting("currentProfileIdProvider", std::optional<qint64>());
const SettingProvider<bool> overrideDnsProvider = setting("overrideDnsProvider", false);
const SettingProvider<ProxiesStyleProps> proxiesStyleSettingProvider =
    setting("proxiesStyleSettingProvider", ProxiesStyleProps{});
const SettingProvider<ClashConfig> patchClashConfigProvider = setting("patchClashConfigProvider", ClashConfig{});
const SettingProvider<QList<QString>> excludeSSIDsProvider = setting("excludeSSIDsProvider", QList<QString>());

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
    debouncer.call(FunctionTag::savePreferences, [&container, &preferences] {
        saveConfig(preferences, container.read(configProvider));
    });
}

} // namespace korvel::providers
