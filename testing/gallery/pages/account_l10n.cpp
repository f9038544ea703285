// The sign-in screen in each of the seven interface languages, the toolbar naming the language. The gallery has
// one language for the whole process, so each page loads its own and puts English back when it is closed.

#include "gallery.h"

#include "async/clock.h"
#include "l10n/app_localizations.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/login_controller.h"
#include "pages/account/login_page.h"
#include "pages/account/login_toolbar.h"
#include "providers/setting_providers.h"
#include "state/container.h"
#include "util/utils.h"

#include <QLineEdit>
#include <map>

namespace korvel::gallery {
namespace {

using namespace korvel::account;

// Builds the sign-in page once per language by switching the process-wide localization first and
// constructing the widgets afterwards. Each page gets a toolbar whose settings name the same
// language, and destroying the page loads English again. A page therefore has to be destroyed
// before the next one is built: a late restore would switch the language under the newer page. All
// the controllers share this one clock, which nothing here advances.
ManualClock& frozenClock()
{
    static ManualClock clock;
    return clock;
}

void loadLanguage(const QString& name)
{
    // A name that cannot be parsed falls back to plain English, with no script or country part.
    const std::optional<utils::LocaleParts> parts = utils::getLocaleForString(name);
    l10n::AppLocalizations::load(parts.value_or(utils::LocaleParts{QStringLiteral("en"), std::nullopt, std::nullopt}));
}

// The settings the toolbar reads, one per language, for the gallery's life.
state::Container* settingsFor(const QString& name)
{
    static std::map<QString, std::unique_ptr<state::Container>> containers;
    // The reference is to the map's own slot, null on the first request for a language. Filling it
    // through the reference stores the container, so the light, dark, mobile and desktop shots of
    // one language reuse it.
    std::unique_ptr<state::Container>& slot = containers[name];
    if (!slot) {
        slot = std::make_unique<state::Container>();
        // The settings are read, changed in one field and set back whole, so everything but the
        // locale keeps its default.
        AppSettingProps props = slot->read(providers::appSettingProvider);
        props.locale = name;
        slot->notifier(providers::appSettingProvider).setState(props);
    }
    return slot.get();
}

QWidget* loginIn(const QString& name, PageContext& ctx)
{
    // Has to precede the constructors below, so that texts looked up while the widgets are built
    // are already in this language.
    loadLanguage(name);
    LoginServices services;
    services.isHostReady = [] { return true; };
    services.hasRemoteConfig = [] { return true; };
    services.hasApiBaseUrl = [] { return true; };
    services.remoteConfigDeclaresTessiv = [] { return false; };
    services.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return true; };
    auto* page = new LoginPage(new LoginController(services, frozenClock()), ctx.isMobile());
    auto* toolbarController = new LoginToolbarController(settingsFor(name), {});
    auto* toolbar = new LoginPageToolbar(toolbarController, !ctx.isMobile());
    // The toolbar becomes the controller's QObject parent, so the controller is deleted along with
    // it.
    toolbarController->setParent(toolbar);
    page->setToolbar(toolbar);
    page->emailField()->setText(QStringLiteral("ann@example.com"));
    // Later pages expect English.
    QObject::connect(page, &QObject::destroyed, [] { loadLanguage(QStringLiteral("en")); });
    return page;
}

} // namespace

// Registration runs during static initialisation, before main. Only the factory is stored then; no
// language is loaded and no widget is made until the page is rendered.
KORVEL_GALLERY_PAGE("l10n-login-en", "Sign-in in English", [](PageContext& c) { return loginIn("en", c); });
KORVEL_GALLERY_PAGE("l10n-login-zh_CN", "Sign-in in Simplified Chinese",
                    [](PageContext& c) { return loginIn("zh_CN", c); });
KORVEL_GALLERY_PAGE("l10n-login-zh_TW", "Sign-in in Traditional Chinese",
                    [](PageContext& c) { return loginIn("zh_TW", c); });
KORVEL_GALLERY_PAGE("l10n-login-ja", "Sign-in in Japanese", [](PageContext& c) { return loginIn("ja", c); });
KORVEL_GALLERY_PAGE("l10n-login-ko", "Sign-in in Korean", [](PageContext& c) { return loginIn("ko", c); });
KORVEL_GALLERY_PAGE("l10n-login-ru", "Sign-in in Russian", [](PageContext& c) { return loginIn("ru", c); });
KORVEL_GALLERY_PAGE("l10n-login-vi", "Sign-in in Vietnamese", [](PageContext& c) { return loginIn("vi", c); });

} // namespace korvel::gallery
