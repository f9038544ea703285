#pragma once

// The core settings the user edits, each declared once below: the ClashConfig field that keeps it (the member's
// initialiser is its default, the record's key its key in the profile and in updateConfig), when it reaches the
// core, the integers it accepts and the message keys of its row. The live update, the profile's overrides, the
// settings pages' checks and rows walk this table; the sections (TUN, DNS, hosts, geo sources) have their own code.

#include "models/clash_config.h"
#include "models/core_params.h"

#include <tuple>
#include <vector>

namespace korvel {

// When a changed setting reaches the core.
enum class CoreApply {
    // At once through updateConfig, and with every profile written after.
    live,
    // With the next profile written (the next start, or the next time the profile is applied).
    nextStart,
    // Only through updateConfig: the profile keeps it closed.
    liveOnly,
};

// Where among the profile's sections a setting is written, so a key the subscription lacks is added in its place.
enum class ProfileStep {
    general,
    afterTun,
    afterGeoSources,
};

// How the settings pages show a setting; the rest have views of their own (ports, User-Agent, log level, ...).
enum class CoreRow {
    other,
    toggle,
    number,
};

template <class T>
struct CoreSetting {
    using Value = T;

    T ClashConfig::*field = nullptr;
    CoreApply apply = CoreApply::nextStart;
    // Its field in updateConfig's arguments, unless it applies at the next start only.
    T UpdateParams::*live = nullptr;
    ProfileStep step = ProfileStep::general;
    CoreRow row = CoreRow::other;
    // A toggle: the values on and off stand for.
    T on{};
    T off{};
    // A number: the accepted range; 0 as well when offAllowed (the listener is off).
    qint64 min = 0;
    qint64 max = 0;
    bool offAllowed = false;
    // Message keys (a text that names no key shows as written): the row's title and subtitle, the unit after a
    // number, the name the error messages use and the message of a number out of range.
    const char* title = nullptr;
    const char* subtitle = nullptr;
    const char* unit = nullptr;
    const char* label = nullptr;
    const char* rangeTip = nullptr;

    T defaultValue() const
    {
        const ClashConfig defaults;
        return defaults.*field;
    }
    bool reachesProfile() const { return apply != CoreApply::liveOnly; }
    bool inRange(qint64 value) const { return (value >= min && value <= max) || (offAllowed && value == 0); }
};

namespace core_settings {

// In the order the profile writes them.
inline const CoreSetting<bool> tcpConcurrent{.field = &ClashConfig::tcpConcurrent,
                                             .apply = CoreApply::live,
                                             .live = &UpdateParams::tcpConcurrent,
                                             .row = CoreRow::toggle,
                                             .on = true,
                                             .off = false,
                                             .title = "tcpConcurrent",
                                             .subtitle = "tcpConcurrentDesc"};
inline const CoreSetting<bool> unifiedDelay{.field = &ClashConfig::unifiedDelay,
                                            .apply = CoreApply::live,
                                            .live = &UpdateParams::unifiedDelay,
                                            .row = CoreRow::toggle,
                                            .on = true,
                                            .off = false,
                                            .title = "unifiedDelay",
                                            .subtitle = "unifiedDelayDesc"};
inline const CoreSetting<bool> ipv6{.field = &ClashConfig::ipv6,
                                    .apply = CoreApply::live,
                                    .live = &UpdateParams::ipv6,
                                    .row = CoreRow::toggle,
                                    .on = true,
                                    .off = false,
                                    .title = "IPv6",
                                    .subtitle = "ipv6Desc"};
inline const CoreSetting<LogLevel> logLevel{
    .field = &ClashConfig::logLevel, .apply = CoreApply::live, .live = &UpdateParams::logLevel, .title = "logLevel"};
inline const CoreSetting<qint64> keepAliveInterval{.field = &ClashConfig::keepAliveInterval,
                                                   .row = CoreRow::number,
                                                   .min = 1,
                                                   .max = 3600,
                                                   .title = "keepAliveIntervalDesc",
                                                   .unit = "seconds",
                                                   .label = "interval",
                                                   .rangeTip = "keepAliveRangeTip"};
inline const CoreSetting<qint64> mixedPort{.field = &ClashConfig::mixedPort,
                                           .apply = CoreApply::live,
                                           .live = &UpdateParams::mixedPort,
                                           .min = 1024,
                                           .max = 65535,
                                           .title = "mixedPort",
                                           .label = "mixedPort",
                                           .rangeTip = "portRangeTip"};
inline const CoreSetting<qint64> port{.field = &ClashConfig::port,
                                      .min = 1024,
                                      .max = 65535,
                                      .offAllowed = true,
                                      .title = "port",
                                      .label = "port",
                                      .rangeTip = "portRangeOrOffTip"};
inline const CoreSetting<qint64> socksPort{.field = &ClashConfig::socksPort,
                                           .min = 1024,
                                           .max = 65535,
                                           .offAllowed = true,
                                           .title = "socksPort",
                                           .label = "socksPort",
                                           .rangeTip = "portRangeOrOffTip"};
inline const CoreSetting<qint64> redirPort{.field = &ClashConfig::redirPort,
                                           .min = 1024,
                                           .max = 65535,
                                           .offAllowed = true,
                                           .title = "redirPort",
                                           .label = "redirPort",
                                           .rangeTip = "portRangeOrOffTip"};
inline const CoreSetting<qint64> tproxyPort{.field = &ClashConfig::tproxyPort,
                                            .min = 1024,
                                            .max = 65535,
                                            .offAllowed = true,
                                            .title = "tproxyPort",
                                            .label = "tproxyPort",
                                            .rangeTip = "portRangeOrOffTip"};
inline const CoreSetting<FindProcessMode> findProcessMode{.field = &ClashConfig::findProcessMode,
                                                          .apply = CoreApply::live,
                                                          .live = &UpdateParams::findProcessMode,
                                                          .row = CoreRow::toggle,
                                                          .on = FindProcessMode::always,
                                                          .off = FindProcessMode::off,
                                                          .title = "findProcessMode",
                                                          .subtitle = "findProcessModeDesc"};
inline const CoreSetting<bool> allowLan{.field = &ClashConfig::allowLan,
                                        .apply = CoreApply::live,
                                        .live = &UpdateParams::allowLan,
                                        .row = CoreRow::toggle,
                                        .on = true,
                                        .off = false,
                                        .title = "allowLan",
                                        .subtitle = "allowLanDesc"};
inline const CoreSetting<Mode> mode{
    .field = &ClashConfig::mode, .apply = CoreApply::live, .live = &UpdateParams::mode, .title = "outboundMode"};
inline const CoreSetting<GeodataLoader> geodataLoader{.field = &ClashConfig::geodataLoader,
                                                      .step = ProfileStep::afterTun,
                                                      .row = CoreRow::toggle,
                                                      .on = GeodataLoader::memconservative,
                                                      .off = GeodataLoader::standard,
                                                      .title = "geodataLoader",
                                                      .subtitle = "geodataLoaderDesc"};
inline const CoreSetting<bool> geoAutoUpdate{.field = &ClashConfig::geoAutoUpdate,
                                             .apply = CoreApply::live,
                                             .live = &UpdateParams::geoAutoUpdate,
                                             .step = ProfileStep::afterGeoSources,
                                             .on = true,
                                             .off = false,
                                             .title = "geoAutoUpdate"};
inline const CoreSetting<qint64> geoUpdateInterval{.field = &ClashConfig::geoUpdateInterval,
                                                   .apply = CoreApply::live,
                                                   .live = &UpdateParams::geoUpdateInterval,
                                                   .step = ProfileStep::afterGeoSources,
                                                   .title = "geoAutoUpdateInterval"};
// Null: the profile builder writes the client's default User-Agent.
inline const CoreSetting<std::optional<QString>> globalUa{
    .field = &ClashConfig::globalUa, .step = ProfileStep::afterGeoSources, .title = "userAgent"};
inline const CoreSetting<ExternalControllerStatus> externalController{.field = &ClashConfig::externalController,
                                                                      .apply = CoreApply::liveOnly,
                                                                      .live = &UpdateParams::externalController,
                                                                      .title = "externalController"};

inline const auto& all()
{
    static const auto settings =
        std::tie(tcpConcurrent, unifiedDelay, ipv6, logLevel, keepAliveInterval, mixedPort, port, socksPort, redirPort,
                 tproxyPort, findProcessMode, allowLan, mode, geodataLoader, geoAutoUpdate, geoUpdateInterval, globalUa,
                 externalController);
    return settings;
}

// The core's key of each setting, in table order: the key of its field in ClashConfig's record.
const std::vector<const char*>& keys();

} // namespace core_settings

// Calls f(setting, key) for every declared setting, in table order.
template <class F>
void forEachCoreSetting(F&& f)
{
    const std::vector<const char*>& keys = core_settings::keys();
    std::size_t i = 0;
    std::apply([&](const auto&... setting) { (f(setting, keys[i++]), ...); }, core_settings::all());
}

// The core's key of one declared setting.
template <class T>
const char* coreSettingKey(const CoreSetting<T>& setting)
{
    const char* found = nullptr;
    forEachCoreSetting([&](const auto& s, const char* key) {
        if (static_cast<const void*>(&s) == static_cast<const void*>(&setting)) {
            found = key;
        }
    });
    return found;
}

// A setting's value as the core reads it: enumerations by their external names, a missing text as null.
template <class T>
Json coreValue(const T& value)
{
    if constexpr (KorvelEnum<T>) {
        return enumToJson(value);
    } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
        return value ? jsonFrom(*value) : Json();
    } else {
        return Json(value);
    }
}

} // namespace korvel
