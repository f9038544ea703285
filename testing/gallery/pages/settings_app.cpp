// The application-level settings pages: application settings, the developer view and the about view, over a
// stand-in configuration.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "pages/settings/about_view.h"
#include "pages/settings/application_setting_view.h"
#include "pages/settings/developer_view.h"
#include "providers/setting_providers.h"

namespace korvel::gallery {
namespace {

settings::PageEnv standIn()
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    Config config;
    config.appSettingProps.autoLaunch = true;
    config.appSettingProps.developerMode = true;
    config.appSettingProps.openLogs = true;
    // Lives as long as the gallery run.
    auto* container = new state::Container(providers::buildConfigOverrides(config));
    return settings::PageEnv{container, nullptr, nullptr};
}

KORVEL_GALLERY_PAGE("settings-application", "Application settings",
                    [](PageContext&) -> QWidget* { return settings::applicationSettingView(standIn()); });
KORVEL_GALLERY_PAGE("settings-developer", "Developer view",
                    [](PageContext&) -> QWidget* { return settings::developerView(standIn()); });
// The tools page opens it in a 350 side sheet beside a wide window.
KORVEL_GALLERY_PAGE("settings-about", "About view", [](PageContext& ctx) -> QWidget* {
    const settings::PageEnv env = standIn();
    return sideSheetScene(
        ctx, QStringLiteral("home-tools"), [env] { return settings::aboutView(env); }, 350, true);
});

} // namespace
} // namespace korvel::gallery
