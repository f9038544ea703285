// The settings pages of the core configuration: basic configuration, the port dialog (collapsed, and expanded with
// an error), advanced configuration, network (guard on) and DNS, over a stand-in configuration.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "pages/settings/advanced_config_view.h"
#include "pages/settings/config_view.h"
#include "pages/settings/port_dialog.h"
#include "pages/settings/setting_writes.h"
#include "navigation/dialog_route.h"
#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "providers/setting_providers.h"

namespace korvel::gallery {
namespace {

using settings::PageEnv;

// One container per page picture; it lives as long as the gallery run.
PageEnv standIn()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    Config config;
    // The values have to be set before the overrides are built from this configuration a few lines
    // below.
    config.patchClashConfig.hosts.insert(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1"));
    config.patchClashConfig.tun.enable = true;
    config.networkProps.enableProxyGuard = true;
    config.overrideDns = true;
    // PageEnv carries a plain pointer and nothing here deletes the container. A new one for each
    // call keeps a change made on one page from reaching another.
    auto* container = new state::Container(providers::buildConfigOverrides(config));
    return PageEnv{container, nullptr};
}

QWidget* portDialogPage(PageContext& ctx, bool expanded)
{
    // Loaded here too, because standIn() is called only from inside the route's builder and the
    // dialog needs the texts as well.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    auto* navigator = new navigation::Navigator;
    navigator->push(new navigation::PageRoute([](QWidget* parent) { return settings::configView(standIn(), parent); },
                                              ctx.isMobile()));
    // The dialog is pushed after the page is shown, so it lies over the finished configuration
    // page.
    ctx.afterShow([navigator, expanded] {
        // The ports come from a default ClashConfig and not from the container of the page
        // underneath.
        auto* dialog = new settings::PortDialog(settings::PortValues::of(ClashConfig{}), nullptr);
        if (expanded) {
            // The value goes into a field that is hidden while the dialog is collapsed. Submitting
            // it makes the dialog expand to show the error, and as this happens before the push,
            // the dialog appears already expanded.
            dialog->controller().field(settings::PortDialogController::socks).setText(QStringLiteral("80"));
            dialog->submit();
        }
        navigator->push(new navigation::DialogRoute(dialog, true, true));
    });
    return navigator;
}

KORVEL_GALLERY_PAGE("settings-config", "Basic configuration",
                    [](PageContext&) -> QWidget* { return settings::configView(standIn()); });
KORVEL_GALLERY_PAGE("settings-advanced", "Advanced configuration",
                    [](PageContext&) -> QWidget* { return settings::advancedConfigView(standIn()); });
KORVEL_GALLERY_PAGE("settings-network", "Network settings, guard on",
                    [](PageContext&) -> QWidget* { return settings::networkPage(standIn()); });
KORVEL_GALLERY_PAGE("settings-dns", "DNS settings, override on",
                    [](PageContext&) -> QWidget* { return settings::dnsPage(standIn()); });
KORVEL_GALLERY_PAGE("settings-port-dialog", "Port dialog", [](PageContext& ctx) { return portDialogPage(ctx, false); });
KORVEL_GALLERY_PAGE("settings-port-dialog-error", "Port dialog expanded by a hidden field in error",
                    [](PageContext& ctx) { return portDialogPage(ctx, true); });

} // namespace
} // namespace korvel::gallery
