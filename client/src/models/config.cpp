/*
 * Loads the stored configuration document and supplies the defaults of its sections.
 * Config::realFromJson starts the read, and the record's field readers lead from there into the
 * sections. Most sections are read strictly, so a failure reaches the caller; the theme falls back
 * field by field and the card list as a whole. Settings that must not survive a restart are reset
 * once the read is done.
 */
#include "models/config.h"

#include "models/field_fallback.h"
#include "models/setting_list.h"

namespace korvel {
namespace {

// The card list of the previous release: the current default without networkDetection.
QList<DashboardWidget> migrateNetworkDetectionWidget(const QList<DashboardWidget>& list)
{
    // Derived from the current default, so a change to defaultDashboardWidgets() also changes
    // which stored lists count as the previous default. The comparison includes order: the same
    // five cards rearranged are the user's own list and stay as they are.
    QList<DashboardWidget> previous = defaultDashboardWidgets();
    previous.removeAll(DashboardWidget::networkDetection);
    return list == previous ? defaultDashboardWidgets() : list;
}

} // namespace

QList<DashboardWidget> defaultDashboardWidgets()
{
    return {DashboardWidget::outboundMode, DashboardWidget::trafficUsage,       DashboardWidget::systemProxyButton,
            DashboardWidget::tunButton,    DashboardWidget::landingProxyButton, DashboardWidget::networkDetection};
}

QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json& list)
{
    QList<DashboardWidget> out;
    for (const Json& item : list) {
        const auto widget = item.is_string() ? enumFromExternal<DashboardWidget>(qstr(item)) : std::nullopt;
        // One unknown name or non-text element discards the cards gathered so far, so a partly
        // understood list is never returned. An empty array passes through and stays empty.
        if (!widget) {
            return defaultDashboardWidgets();
        }
        out.append(*widget);
    }
    return migrateNetworkDetectionWidget(out);
}

AppSettingProps AppSettingProps::safeFromJson(const Json& json)
{
    return json.is_null() ? AppSettingProps{} : readRecord<AppSettingProps>(json);
}

QList<DashboardWidget> AppSettingProps::readDashboardWidgets(const Json& json)
{
    if (json.is_null()) {
        return defaultDashboardWidgets();
    }
    // Without this check the loop in dashboardWidgetsSafeFormJson would also accept other types:
    // iterating a JSON object visits its values, and a lone string counts as one element.
    if (!json.is_array()) {
        detail::throwType("List", json);
    }
    return dashboardWidgetsSafeFormJson(json);
}

QList<QString> defaultBypassDomain()
{
    // The 172 entries together cover the private block 172.16 to 172.31; "172.2*" takes 20 to 29
    // in one pattern.
    return settingList(settings::BypassConsumerPatterns)
           + QList<QString>{QStringLiteral("localhost"), QStringLiteral("*.local"),  QStringLiteral("127.*"),
                            QStringLiteral("10.*"),      QStringLiteral("172.16.*"), QStringLiteral("172.17.*"),
                            QStringLiteral("172.18.*"),  QStringLiteral("172.19.*"), QStringLiteral("172.2*"),
                            QStringLiteral("172.30.*"),  QStringLiteral("172.31.*"), QStringLiteral("192.168.*")};
}

NetworkProps NetworkProps::fromJson(const Json& json)
{
    return json.is_null() ? NetworkProps{} : readRecord<NetworkProps>(json);
}

VpnProps VpnProps::fromJson(const Json& json) { return json.is_null() ? VpnProps{} : readRecord<VpnProps>(json); }

ThemeProps ThemeProps::defaults()
{
    // A plain ThemeProps{} has no seed colour, so code that wants the default theme has to come
    // through here.
    ThemeProps props;
    props.primaryColor = 0xFF1976D2;
    return props;
}

// Passing defaults() rather than ThemeProps{} makes an unreadable primaryColor fall back to the
// seed colour instead of null.
ThemeProps ThemeProps::safeFromJson(const Json& json) { return readRecordFieldByField(json, defaults()); }

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json& json)
{
    return json.is_null() ? ProxiesStyleProps{} : readRecord<ProxiesStyleProps>(json);
}

WindowProps WindowProps::fromJson(const Json& json)
{
    return json.is_null() ? WindowProps{} : readRecord<WindowProps>(json);
}

QSizeF WindowProps::size() const
{
    // One unusable side discards both: a stored 800 x 0 gives 750 x 600, not 800 x 600.
    if (width <= 0 || height <= 0) {
        return {750, 600};
    }
    return {width, height};
}

// The fallback covers an unreadable theme object only: any other JSON type fails the whole document.
ThemeProps Config::readThemeProps(const Json& json)
{
    if (!json.is_null() && !json.is_object()) {
        detail::throwType("ThemeProps", json);
    }
    return ThemeProps::safeFromJson(json);
}

// JSON object keys are always text here, so the stored object needs no key normalisation before reading.
Config Config::realFromJson(const Json& json)
{
    if (!json.is_object()) {
        return {};
    }
    // The two resets below must follow this read, because it fills both fields from the document
    // and would overwrite values set earlier.
    Config config = readRecord<Config>(json);
    config.appSettingProps.developerMode = false;
    config.patchClashConfig.externalController = ExternalControllerStatus::close;
    return config;
}

KORVEL_RECORD_DEFINE(AppSettingProps)
KORVEL_RECORD_DEFINE(NetworkProps)
KORVEL_RECORD_DEFINE(AccessControlProps)
KORVEL_RECORD_DEFINE(VpnProps)
KORVEL_RECORD_DEFINE(TextScale)
KORVEL_RECORD_DEFINE(ThemeProps)
KORVEL_RECORD_DEFINE(ProxiesStyleProps)
KORVEL_RECORD_DEFINE(WindowProps)
KORVEL_RECORD_DEFINE(Config)

} // namespace korvel
