/*
 * Keeps one table of dashboard tiles, with the grid cells and platforms of each, and answers
 * questions about it. The lookup and the filter both walk the list that dashboardWidgetCatalogue()
 * builds, so a change to the table reaches both. Titles and icons come from two separate switches
 * keyed by the same enum, so a new tile needs a row in the table and a case in each switch.
 */
#include "pages/dashboard/feature_catalogue.h"

#include "l10n/app_localizations.h"

namespace korvel::dashboard {

namespace {

using P = SupportPlatform;

// The table copies these lists when it is first built, so that first call must come after this
// file's static initialisation; an earlier one would copy lists that are not constructed yet.
const QList<P> kAll{P::Windows, P::MacOS, P::Linux, P::Android};
const QList<P> kDesktop{P::Linux, P::MacOS, P::Windows};

} // namespace

const QList<DashboardWidgetEntry>& dashboardWidgetCatalogue()
{
    // Built once on the first call and never changed, so references to its entries stay valid
    // until the program ends. Row order is also the order of the feature sheet.
    static const QList<DashboardWidgetEntry> catalogue{
        {DashboardWidget::outboundMode, 4, std::nullopt, kAll},
        {DashboardWidget::trafficUsage, 4, std::nullopt, kAll},
        {DashboardWidget::tunButton, 4, 1, kDesktop},
        {DashboardWidget::vpnButton, 4, std::nullopt, {P::Android}},
        {DashboardWidget::systemProxyButton, 4, 1, kDesktop},
        {DashboardWidget::intranetIp, 4, 1, kAll},
        {DashboardWidget::campusNetwork, 4, 1, kAll},
        {DashboardWidget::landingProxyButton, 4, 1, kAll},
        {DashboardWidget::networkDetection, 4, 1, kAll},
        {DashboardWidget::addedRulesButton, 4, 1, kAll},
        {DashboardWidget::overrideScriptsButton, 4, 1, kAll},
    };
    return catalogue;
}

const DashboardWidgetEntry& dashboardWidgetEntry(DashboardWidget value)
{
    for (const DashboardWidgetEntry& entry : dashboardWidgetCatalogue()) {
        if (entry.value == value) {
            return entry;
        }
    }
    // A value with no row gets the first entry, outboundMode, so a caller that must notice this
    // has to compare entry.value.
    return dashboardWidgetCatalogue().first();
}

QList<DashboardWidget> featureSheetWidgets(SupportPlatform platform)
{
    QList<DashboardWidget> shown;
    for (const DashboardWidgetEntry& entry : dashboardWidgetCatalogue()) {
        // On Windows this drops outboundMode, trafficUsage and the Android-only vpnButton, leaving
        // 8 of the 11 rows.
        if (!entry.platforms.contains(platform) || entry.value == DashboardWidget::outboundMode
            || entry.value == DashboardWidget::trafficUsage) {
            continue;
        }
        shown << entry.value;
    }
    return shown;
}

QString featureTileTitle(DashboardWidget value)
{
    const auto& t = l10n::currentAppLocalizations();
    switch (value) {
    case DashboardWidget::tunButton:
        return t.tun();
    case DashboardWidget::systemProxyButton:
        return t.systemProxy();
    case DashboardWidget::intranetIp:
        return t.intranetIP();
    case DashboardWidget::campusNetwork:
        return t.campusNetworkMode();
    case DashboardWidget::landingProxyButton:
        return t.landingProxy();
    case DashboardWidget::networkDetection:
        return t.networkDetection();
    case DashboardWidget::addedRulesButton:
        return t.addedRules();
    case DashboardWidget::overrideScriptsButton:
        return t.overrideScript();
    default:
        return {};
    }
}

QString featureTileIcon(DashboardWidget value)
{
    switch (value) {
    case DashboardWidget::tunButton:
        return QStringLiteral("stacked_line_chart");
    case DashboardWidget::systemProxyButton:
        return QStringLiteral("shuffle");
    case DashboardWidget::intranetIp:
        return QStringLiteral("lan");
    case DashboardWidget::campusNetwork:
        return QStringLiteral("school");
    case DashboardWidget::landingProxyButton:
        return QStringLiteral("link");
    case DashboardWidget::networkDetection:
        return QStringLiteral("network_check");
    case DashboardWidget::addedRulesButton:
        return QStringLiteral("rule");
    case DashboardWidget::overrideScriptsButton:
        return QStringLiteral("code");
    default:
        return QStringLiteral("widgets");
    }
}

} // namespace korvel::dashboard
