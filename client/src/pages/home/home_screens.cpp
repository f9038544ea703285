/*
 * Builds the home pages and registers them as tabs, routes and named views. screens() only fills
 * tables with builder functions; a page is made when its builder is called with a context and a
 * parent. Each builder first checks the part of the context it dereferences, the actions or the
 * container, and returns an empty widget when that is null, so a caller gets a widget either way.
 */
#include "pages/home/home_screens.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "pages/home/connections_view.h"
#include "pages/home/logs_view.h"
#include "pages/home/loopback_tool.h"
#include "pages/home/proxies_tab_view.h"
#include "pages/home/resources_view.h"
#include "pages/home/tools_view.h"
#include "pages/home/profile_screen.h"
#include "pages/home/screen_links.h"
#include "pages/settings/settings_screens.h"
#include "platform/system_services.h"
#include "providers/actions/actions.h"
#include "widgets/page_scaffold.h"

#include <QCoreApplication>
#include <QLabel>

#include <memory>

namespace korvel::home {
namespace {

// Without the actions (a context that has none) a page shows nothing.
QWidget* unavailable(QWidget* parent) { return new QWidget(parent); }

QWidget* connectionsPage(const screen::ScreenContext& context, QWidget* parent)
{
    // The core and the clock are both reached through the actions, so this one check covers them.
    if (!context.actions) {
        return unavailable(parent);
    }
    return new ConnectionsView(context.actions->services().core, context.actions->services().clock, parent);
}

QWidget* logsPage(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.actions) {
        return unavailable(parent);
    }
    return new LogsView(context.actions->services().container, context.actions, context.actions->services().clock,
                        parent);
}

QWidget* resourcesPage(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.actions) {
        return unavailable(parent);
    }
    // The application is optional even when the actions are present; without it the view is given
    // a null state.
    app::GlobalState* state = context.application ? &context.application->globalState() : nullptr;
    return new ResourcesView(*context.actions, state, parent);
}

QWidget* proxiesPage(const screen::ScreenContext& context, QWidget* parent)
{
    // Only the container is required here. The actions are passed on as a pointer and may be null.
    if (!context.container) {
        return unavailable(parent);
    }
    // Made without a parent because it becomes the scaffold's body; the scaffold is what goes
    // under the caller's parent.
    auto* view = new ProxiesTabView(*context.container, context.actions);
    widgets::CommonScaffoldProps props;
    props.title = l10n::AppLocalizations::current()->proxies();
    props.body = view;
    return new widgets::CommonScaffold(std::move(props), parent);
}

QWidget* toolsPage(const screen::ScreenContext& context, QWidget* parent)
{
    if (!context.container) {
        return unavailable(parent);
    }
    // Each settings row opens the settings library's route in place; a route nobody defines leaves its row out.
    ToolsPages pages;
    // The theme page is looked up by view name, the others by route.
    pages.theme = namedView(context, screen::ViewName::theme);
    pages.basicConfig = routePage(context, settings::kConfigRoute);
    pages.advancedConfig = routePage(context, settings::kAdvancedConfigRoute);
    pages.application = routePage(context, settings::kApplicationRoute);
    pages.developer = routePage(context, settings::kDeveloperRoute);
    pages.about = routePage(context, settings::kAboutRoute);
    // The lambda captures nothing, so it does not depend on the context reference after this
    // function returns. The elevation object is made anew for each run and lives until
    // startLoopbackTool returns.
    pages.loopback = [] {
        const std::unique_ptr<platform::Elevation> elevation = platform::platformElevation();
        startLoopbackTool(*elevation, QCoreApplication::applicationDirPath());
    };
    app::GlobalState* state = context.application ? &context.application->globalState() : nullptr;
    return new ToolsView(*context.container, state, std::move(pages), parent);
}

} // namespace

// Gives code outside this file the same page the tools route builds, as toolsPage itself has
// internal linkage.
QWidget* toolsView(const screen::ScreenContext& context, QWidget* parent) { return toolsPage(context, parent); }

screen::Screens screens()
{
    screen::Screens out;
    // These builders already take a context and a parent, so they go in without a wrapper.
    out.tabs = {
        {PageLabel::connections, connectionsPage},
        {PageLabel::logs, logsPage},
        {PageLabel::resources, resourcesPage},
        {PageLabel::profile, profileTab},
    };
    // A route builder also receives a QVariant argument, which none of these pages use; the
    // lambdas drop it and call the page function. Connections, logs and resources are thus
    // reachable both as tab and as route, with a separate widget built for each call.
    out.routes = {
        {kConnectionsRoute, [](const screen::ScreenContext& context, const QVariant&,
                               QWidget* parent) { return connectionsPage(context, parent); }},
        {kLogsRoute, [](const screen::ScreenContext& context, const QVariant&,
                        QWidget* parent) { return logsPage(context, parent); }},
        {kResourcesRoute, [](const screen::ScreenContext& context, const QVariant&,
                             QWidget* parent) { return resourcesPage(context, parent); }},
        {kToolsRoute, [](const screen::ScreenContext& context, const QVariant&,
                         QWidget* parent) { return toolsPage(context, parent); }},
        {kProxiesRoute, [](const screen::ScreenContext& context, const QVariant&,
                           QWidget* parent) { return proxiesPage(context, parent); }},
    };
    // The node sheet's list: the tab view alone, the sheet gives the frame.
    out.views = {{screen::ViewName::proxiesTab, [](const screen::ScreenContext& context, QWidget* parent) -> QWidget* {
                      if (!context.container) {
                          return unavailable(parent);
                      }
                      // Unlike proxiesPage, the view goes straight under the given parent, with no
                      // scaffold or title. The lambda spells out its return type because this
                      // branch yields a ProxiesTabView pointer and the other a QWidget pointer,
                      // which deduction would reject.
                      return new ProxiesTabView(*context.container, context.actions, parent);
                  }}};
    return out;
}

} // namespace korvel::home
