#include "pages/settings/settings_screens.h"

#include "app/application.h"
#include "pages/settings/about_view.h"
#include "pages/settings/advanced_config_view.h"
#include "pages/settings/application_setting_view.h"
#include "pages/settings/developer_view.h"
#include "pages/settings/config_view.h"

namespace korvel::settings {

PageEnv pageEnv(const screen::ScreenContext& context)
{
    PageEnv env;
    env.globalState = context.application ? &context.application->globalState() : nullptr;
    env.container = context.container;
    env.actions = context.actions;
    if (!env.container && env.globalState && env.globalState->hasContainer()) {
        env.container = &env.globalState->container();
    }
    return env;
}

namespace {

screen::ScreenRoute route(const QString& name, QWidget* (*build)(const PageEnv&, QWidget*))
{
    return {name, [build](const screen::ScreenContext& context, const QVariant&, QWidget* parent) -> QWidget* {
                const PageEnv env = pageEnv(context);
                if (!env.container) {
                    return nullptr;
                }
                return build(env, parent);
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
