/*
 * Registers the settings pages with the screen system, by route and, for theme, scripts and chain
 * proxy, also by view name. Each entry holds a builder that runs when the screen is opened: it
 * turns the ScreenContext into a PageEnv through pageEnv() and passes that to the page's function.
 * Without a container no page is built and the builder returns null.
 */
#include "pages/settings/settings_screens.h"

#include "app/application.h"
#include "pages/settings/about_view.h"
#include "pages/settings/advanced_config_view.h"
#include "pages/settings/application_setting_view.h"
#include "pages/settings/developer_view.h"
#include "pages/settings/config_view.h"
#include "pages/settings/landing_proxy_view.h"
#include "pages/settings/scripts_view.h"
#include "pages/settings/theme_view.h"

namespace korvel::settings {

PageEnv pageEnv(const screen::ScreenContext& context)
{
    PageEnv env;
    env.globalState = context.application ? &context.application->globalState() : nullptr;
    env.container = context.container;
    env.actions = context.actions;
    env.application = context.application;
    // The context's own container wins. The global state's is only a fallback, and hasContainer()
    // is asked first because container() gives a reference, which cannot stand for none.
    if (!env.container && env.globalState && env.globalState->hasContainer()) {
        env.container = &env.globalState->container();
    }
    return env;
}

namespace {

// Only the function pointer is captured. The environment is worked out at each opening, so it
// reflects the context given then. The route's argument is ignored.
screen::ScreenRoute route(const navigation::RouteName& name, QWidget* (*build)(const PageEnv&, QWidget*))
{
    return {name, [build](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                const PageEnv env = pageEnv(context);
                if (!env.container) {
                    return nullptr;
                }
                return build(env, parent);
            }};
}

// Gives the view the signature route() and view() expect; nullopt fills the constructor's optional
// middle argument.
QWidget* chainProxyPage(const PageEnv& env, QWidget* parent) { return new LandingProxyView(env, std::nullopt, parent); }

screen::ScreenView view(screen::ViewName name, QWidget* (*build)(const PageEnv&, QWidget*))
{
    return {name, [build](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                const PageEnv env = pageEnv(context);
                return env.container ? build(env, parent) : nullptr;
            }};
}

} // namespace

screen::Screens screens()
{
    screen::Screens all;
    all.routes << route(kConfigRoute, &configView) << route(kAdvancedConfigRoute, &advancedConfigView)
               << route(kNetworkRoute, &networkPage) << route(kDnsRoute, &dnsPage)
               << route(kAddedRulesRoute, &addedRulesView);
    all.routes << route(kApplicationRoute, &applicationSettingView) << route(kDeveloperRoute, &developerView);
    all.routes << route(kThemeRoute, &themeView) << route(kScriptsRoute, &scriptsPage)
               << route(kChainProxyRoute, &chainProxyPage);
    all.views << view(kThemeView, &themeView) << view(kScriptsView, &scriptsPage)
              << view(kChainProxyView, &chainProxyPage);
    // Written out instead of using route(), because aboutView also takes a clock: the
    // application's when there is one, else the system's.
    all.routes << screen::ScreenRoute{
        kAboutRoute, [](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
            const PageEnv env = pageEnv(context);
            if (!env.container) {
                return nullptr;
            }
            return aboutView(env, parent, context.application ? context.application->clock() : Clock::system());
        }};
    return all;
}

} // namespace korvel::settings
