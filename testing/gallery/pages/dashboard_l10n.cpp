// The dashboard, connected, in each of the seven interface languages. The gallery has one language for the whole
// process, so each page loads its own and puts English back when it is closed.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "util/utils.h"

namespace korvel::gallery {

QWidget* dashboardScene(PageContext& ctx, int scene);

namespace {

void loadLanguage(const QString& name)
{
    const std::optional<utils::LocaleParts> parts = utils::getLocaleForString(name);
    l10n::AppLocalizations::load(parts.value_or(utils::LocaleParts{QStringLiteral("en"), std::nullopt, std::nullopt}));
}

QWidget* dashboardIn(const QString& name, PageContext& ctx)
{
    loadLanguage(name);
    QWidget* page = dashboardScene(ctx, 1);
    QObject::connect(page, &QObject::destroyed, [] { loadLanguage(QStringLiteral("en")); });
    return page;
}

} // namespace

KORVEL_GALLERY_PAGE("l10n-dashboard-en", "Dashboard in English", [](PageContext& c) { return dashboardIn("en", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-zh_CN", "Dashboard in Simplified Chinese",
                    [](PageContext& c) { return dashboardIn("zh_CN", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-zh_TW", "Dashboard in Traditional Chinese",
                    [](PageContext& c) { return dashboardIn("zh_TW", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-ja", "Dashboard in Japanese", [](PageContext& c) { return dashboardIn("ja", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-ko", "Dashboard in Korean", [](PageContext& c) { return dashboardIn("ko", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-ru", "Dashboard in Russian", [](PageContext& c) { return dashboardIn("ru", c); });
KORVEL_GALLERY_PAGE("l10n-dashboard-vi", "Dashboard in Vietnamese",
                    [](PageContext& c) { return dashboardIn("vi", c); });

} // namespace korvel::gallery
