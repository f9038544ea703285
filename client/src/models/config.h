#pragma once

// The stored configuration document "config" and its sections.

#include "base/record.h"
#include "enum/config_enum.h"
#include "enum/enum.h"
#include "models/clash_config.h"

#include <korvel/build_settings.h>

#include <QSizeF>

#include <optional>

namespace korvel {

// Cards of a fresh installation, in display order.
QList<DashboardWidget> defaultDashboardWidgets();
// Reads the stored card list: one element that is not a card name gives the default list; the default list of
// the previous release (the same without networkDetection) gets that card added.
QList<DashboardWidget> dashboardWidgetsSafeFormJson(const Json& list);

struct AppSettingProps {
    // Language code, optionally with script and country, joined by "_"; null follows the system.
    std::optional<QString> locale;
    QList<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    QString testUrl = QString::fromUtf8(settings::DefaultTestUrl);
    bool isAnimateToPage = true;
    bool autoCheckUpdate = true;
    bool allowInsecureCertificate = false;
    bool disclaimerAccepted = false;
    bool batteryOptimizationTip = false;
    bool minimizeOnExit = true;
    bool hidden = false;
    // Every load of the stored document switches it off.
    bool developerMode = false;
    bool showTrayTitle = false;
    QString customUserAgent;

    // Null gives the default settings; read failures pass to the caller.
    static AppSettingProps safeFromJson(const Json& json);
    static QList<DashboardWidget> readDashboardWidgets(const Json& json);
};
KORVEL_RECORD(AppSettingProps, KORVEL_FIELD(locale),
              KORVEL_FIELD(dashboardWidgets).readWith(&AppSettingProps::readDashboardWidgets),
              KORVEL_FIELD(onlyStatisticsProxy), KORVEL_FIELD(autoLaunch), KORVEL_FIELD(silentLaunch),
              KORVEL_FIELD(autoRun), KORVEL_FIELD(openLogs), KORVEL_FIELD(closeConnections), KORVEL_FIELD(testUrl),
              KORVEL_FIELD(isAnimateToPage), KORVEL_FIELD(autoCheckUpdate), KORVEL_FIELD(allowInsecureCertificate),
              KORVEL_FIELD(disclaimerAccepted), KORVEL_FIELD(batteryOptimizationTip), KORVEL_FIELD(minimizeOnExit),
              KORVEL_FIELD(hidden), KORVEL_FIELD(developerMode), KORVEL_FIELD(showTrayTitle),
              KORVEL_FIELD(customUserAgent))

// The system proxy's bypass list of a fresh installation: eight consumer sites, then local and private ranges.
QList<QString> defaultBypassDomain();

struct NetworkProps {
    bool systemProxy = true;
    bool enableProxyGuard = false;
    // Seconds; the settings view limits input to 5..600, the record takes any value.
    qint64 proxyGuardDuration = 30;
    QList<QString> bypassDomain = defaultBypassDomain();
    RouteMode routeMode = RouteMode::config;
    bool autoSetSystemDns = true;
    bool appendSystemDns = false;

    // Null gives the default record.
    static NetworkProps fromJson(const Json& json);
};
KORVEL_RECORD(NetworkProps, KORVEL_FIELD(systemProxy), KORVEL_FIELD(enableProxyGuard), KORVEL_FIELD(proxyGuardDuration),
              KORVEL_FIELD(bypassDomain), KORVEL_FIELD(routeMode), KORVEL_FIELD(autoSetSystemDns),
              KORVEL_FIELD(appendSystemDns))

struct AccessControlProps {
    bool enable = false;
    AccessControlMode mode = AccessControlMode::rejectSelected;
    QList<QString> acceptList;
    QList<QString> rejectList;
    AccessSortType sort = AccessSortType::none;
    bool isFilterSystemApp = true;
    bool isFilterNonInternetApp = true;
};
KORVEL_RECORD(AccessControlProps, KORVEL_FIELD(enable), KORVEL_FIELD(mode), KORVEL_FIELD(acceptList),
              KORVEL_FIELD(rejectList), KORVEL_FIELD(sort), KORVEL_FIELD(isFilterSystemApp),
              KORVEL_FIELD(isFilterNonInternetApp))

struct VpnProps {
    bool enable = true;
    bool systemProxy = true;
    bool ipv6 = true;
    bool allowBypass = true;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;

    // Null gives the default record.
    static VpnProps fromJson(const Json& json);
};
KORVEL_RECORD(VpnProps, KORVEL_FIELD(enable), KORVEL_FIELD(systemProxy), KORVEL_FIELD(ipv6), KORVEL_FIELD(allowBypass),
              KORVEL_FIELD(dnsHijacking), KORVEL_FIELD(accessControlProps))

struct TextScale {
    bool enable = false;
    double scale = 1.0;
};
KORVEL_RECORD(TextScale, KORVEL_FIELD(enable), KORVEL_FIELD(scale))

// Colours are 0xAARRGGBB.
struct ThemeProps {
    // The seed colour; null: none chosen.
    std::optional<qint64> primaryColor;
    QList<qint64> primaryColors{0xFF795548, 0xFFD8C0C3, 0xFFFFFF00, 0xFFBBC9CC, 0xFFABD397, 0xFF1976D2, 0xFF665390};
    AppThemeMode themeMode = AppThemeMode::system;
    ColorSchemeVariant schemeVariant = ColorSchemeVariant::content;
    bool pureBlack = false;
    TextScale textScale;

    // The default theme settings: the field defaults with the sixth palette colour as seed.
    static ThemeProps defaults();
    // Null or not an object gives defaults(); in an unreadable section each unreadable field takes its value from
    // defaults() and the others stay as stored. Never fails.
    static ThemeProps safeFromJson(const Json& json);
};
KORVEL_RECORD(ThemeProps, KORVEL_FIELD(primaryColor), KORVEL_FIELD(primaryColors), KORVEL_FIELD(themeMode),
              KORVEL_FIELD(schemeVariant), KORVEL_FIELD(pureBlack), KORVEL_FIELD(textScale))

struct ProxiesStyleProps {
    ProxiesType type = ProxiesType::tab;
    ProxiesSortType sortType = ProxiesSortType::none;
    ProxiesLayout layout = ProxiesLayout::standard;
    ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
    ProxyCardType cardType = ProxyCardType::expand;

    // Null gives the default record.
    static ProxiesStyleProps fromJson(const Json& json);
};
KORVEL_RECORD(ProxiesStyleProps, KORVEL_FIELD(type), KORVEL_FIELD(sortType), KORVEL_FIELD(layout),
              KORVEL_FIELD(iconStyle), KORVEL_FIELD(cardType))

struct WindowProps {
    double width = 0.0;
    double height = 0.0;
    std::optional<double> top;
    std::optional<double> left;

    // Null gives the default record.
    static WindowProps fromJson(const Json& json);
    // The remembered size, or 750 x 600 when it is empty.
    QSizeF size() const;
};
KORVEL_RECORD(WindowProps, KORVEL_FIELD(width), KORVEL_FIELD(height), KORVEL_FIELD(top), KORVEL_FIELD(left))

// Everything the user sets, stored whole as one JSON document under "config" (format version 1).
struct Config {
    std::optional<qint64> currentProfileId;
    // The DNS section of patchClashConfig replaces the profile's DNS options.
    bool overrideDns = false;
    AppSettingProps appSettingProps;
    NetworkProps networkProps;
    VpnProps vpnProps;
    ThemeProps themeProps = ThemeProps::defaults();
    ProxiesStyleProps proxiesStyleProps;
    WindowProps windowProps;
    ClashConfig patchClashConfig;
    // Wi-Fi names on which the client suspends.
    QList<QString> excludeSSIDs;

    // The only reader of the stored document. Null or a non-object gives the default Config. Section failures
    // pass to the caller, except inside the theme section and the dashboard card list. Developer mode and the
    // core's external controller come back switched off.
    static Config realFromJson(const Json& json);
    static ThemeProps readThemeProps(const Json& json);
};
KORVEL_RECORD(Config, KORVEL_FIELD(currentProfileId), KORVEL_FIELD(overrideDns),
              KORVEL_FIELD(appSettingProps).readWith(&AppSettingProps::safeFromJson), KORVEL_FIELD(networkProps),
              KORVEL_FIELD(vpnProps), KORVEL_FIELD(themeProps).readWith(&Config::readThemeProps),
              KORVEL_FIELD(proxiesStyleProps), KORVEL_FIELD(windowProps), KORVEL_FIELD(patchClashConfig),
              KORVEL_FIELD(excludeSSIDs))

} // namespace korvel
