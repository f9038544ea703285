/*
 * Turns route names into pages. defineRoutes() registers a factory for each name from
 * routeNames(), and the factory calls makeRoute(), which picks the page's builder and wraps it in
 * a new route. The gate page asks whether a session exists and replaces itself with home or login
 * through the same makeRoute(). The home builder ties together the pages, the rail and, where the
 * context has what it needs, the subscription loader. Contexts are copied into the builders and
 * the gate's coroutine, which may outlive the call that made them.
 */
#include "shell/routes.h"

#include "navigation/navigator.h"
#include "navigation/page_route.h"
#include "navigation/sheets.h"
#include "app/application.h"
#include "pages/account/account_screens.h"
#include "pages/account/app_subscription_loader_host.h"
#include "pages/commerce/commerce_screens.h"
#include "pages/dashboard/dashboard_screens.h"
#include "pages/dashboard/dashboard_tiles.h"
#include "pages/home/delay_test.h"
#include "pages/home/home_loader_controller.h"
#include "pages/home/home_loading_overlay.h"
#include "pages/home/home_screens.h"
#include "pages/settings/settings_screens.h"
#include "pages/support/support_screens.h"
#include "providers/screen_state.h"
#include "shell/home_page.h"
#include "shell/navigation_rail.h"
#include "shell/placeholder_page.h"
#include "state/container.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QPointer>
#include <QTimer>

namespace korvel::shell {
namespace {

constexpr int kToolsSheetWidth = 350;

// Turns the refresh into a task without a result, as its bool is not used here. The context is
// taken by value, because the coroutine may still be running after the caller's copy is gone.
QCoro::Task<> refreshCampusHosts(screen::ScreenContext context)
{
    QCoro::Task<bool> refreshing = dashboard::refreshCampusHostsIfEnabled(std::move(context));
    co_await refreshing;
}

// The home screen's subscription loader and what it loads through, for the life of the home route.
class HomeLoading : public QObject {
public:
    // Dereferences the context's container and application, so both must be set; the home builder
    // checks them first.
    explicit HomeLoading(const screen::ScreenContext& context)
        : _host(std::make_unique<account::AppSubscriptionLoaderHost>(context)),
          _controller(
              std::make_unique<home::HomeLoaderController>(*context.container, *_host, context.application->clock()))
    {
        // After each load the campus hosts follow the new servers and the current group's delays are tested.
        _host->campusHostsRefresh = [context] { return refreshCampusHosts(context); };
        if (actions::Actions* actions = context.actions) {
            _host->delayTest = [actions] { return home::autoDelayTest(*actions); };
        }
    }
    ~HomeLoading() override { _controller.reset(); }

    home::HomeLoaderController& controller() const { return *_controller; }

private:
    // Declared before the controller, which is built from it: members are initialised in this
    // order.
    std::unique_ptr<account::AppSubscriptionLoaderHost> _host;
    std::unique_ptr<home::HomeLoaderController> _controller;
};

// Decides between home and login once it is on screen.
class GatePage : public PlaceholderPage {
public:
    GatePage(RouteContext context, QWidget* parent)
        : PlaceholderPage(kInitialRoute.text(), parent), _context(std::move(context))
    {
        // Not from inside the push that is making this page.
        // The decision replaces this page, which may be gone before decide() returns: the navigator owns the run.
        QTimer::singleShot(0, this, [this] {
            navigation::Navigator* navigator = navigation::Navigator::of(this);
            QObject* owner = navigator ? static_cast<QObject*>(navigator) : static_cast<QObject*>(this);
            detached(decide(this, _context), owner);
        });
    }

private:
    // Static, with the context by value: the page may be destroyed while hasSession() is awaited,
    // so nothing after that may be read through this. A context without hasSession counts as no
    // session and leads to login.
    static QCoro::Task<> decide(GatePage* page, RouteContext context)
    {
        const QPointer<GatePage> self(page);
        bool session = false;
        if (context.hasSession) {
            session = co_await context.hasSession();
        }
        if (!self) {
            co_return;
        }
        navigation::Navigator* navigator = navigation::Navigator::of(self);
        if (!navigator) {
            co_return;
        }
        const navigation::RouteName& next = session ? screen::routes::home : screen::routes::login;
        CommonPrint::log(QStringLiteral("gate: ") + next.text());
        // Not null for either name: makeRoute() has a branch for home, and login is among the
        // fixed names of routeNames().
        navigation::Route* route = makeRoute(next, context);
        co_await navigator->pushReplacement(route);
    }

    RouteContext _context;
};

} // namespace

QList<screen::Screens> allScreens()
{
    return {account::screens(),  home::screens(),    dashboard::screens(),
            commerce::screens(), support::screens(), settings::screens()};
}

// The fixed names come first, and a library's name already listed is not added again: a library
// with its own login route and one new route adds only the new one. With no libraries the six
// fixed names remain.
QList<navigation::RouteName> routeNames(const QList<screen::Screens>& screens)
{
    QList<navigation::RouteName> names{kInitialRoute,
                                       screen::routes::home,
                                       screen::routes::login,
                                       screen::routes::registration,
                                       screen::routes::resetPassword,
                                       screen::routes::changePassword};
    for (const screen::Screens& library : screens) {
        for (const screen::ScreenRoute& route : library.routes) {
            if (!names.contains(route.name)) {
                names << route.name;
            }
        }
    }
    return names;
}

// A library's route wins over the built-in branches, so a delivered screen takes the place of its
// placeholder. The known-name check comes last and only decides between a placeholder and null.
// The argument reaches library screens alone; the gate, home and placeholders ignore it.
navigation::Route* makeRoute(const navigation::RouteName& name, const RouteContext& context, const QVariant& argument)
{
    navigation::PageRoute::Builder builder;
    if (const screen::ScreenRoute* route = screen::findRoute(context.screens, name)) {
        builder = [build = route->build, screen = context.screen, argument](QWidget* parent) {
            return build(screen, argument, parent);
        };
    } else if (name == kInitialRoute) {
        builder = [context](QWidget* parent) -> QWidget* { return new GatePage(context, parent); };
    } else if (name == screen::routes::home) {
        builder = [context](QWidget* parent) -> QWidget* {
            Clock& clock = context.screen.application ? context.screen.application->clock() : Clock::system();
            auto* pages = new HomePageView(*context.container, clock);
            QWidget* area = pages;
            HomeLoading* loading = nullptr;
            // Without all three, the pages themselves serve as the area and no loader is made.
            if (context.screen.application && context.screen.actions && context.screen.container) {
                loading = new HomeLoading(context.screen);
                area = new home::HomeLoadingScope(pages, loading->controller());
            }
            auto* home = new HomePage(*context.container, pages, area, context.toPage, context.handleClose, parent);
            if (loading) {
                // Made a child last, so it goes after the page area that shows its overlay.
                loading->setParent(home);
                // Runs once the page is built and control is back in the event loop. With the
                // controller as the timer's context, the call is dropped if the controller is gone
                // by then.
                QTimer::singleShot(0, &loading->controller(), &home::HomeLoaderController::firstFrame);
            }
            // The rail's settings button opens the tools view beside the pages.
            QObject::connect(home->sidebar(), &AppSidebarContainer::settingsRequested, home, [home, context] {
                // Looked up at each click in the copied context; without a tools route the button
                // does nothing.
                const screen::ScreenRoute* tools = screen::findRoute(context.screens, home::kToolsRoute);
                if (!tools) {
                    return;
                }
                navigation::ExtendProps props;
                props.maxWidth = kToolsSheetWidth;
                navigation::SheetBuilder builder = [build = tools->build,
                                                    screen = context.screen](QWidget* parent, navigation::SheetType) {
                    return build(screen, QVariant(), parent);
                };
                detached(navigation::showExtend(home, std::move(builder), props), home);
            });
            return home;
        };
    } else if (routeNames(context.screens).contains(name)) {
        builder = [name](QWidget* parent) -> QWidget* { return new PlaceholderPage(name.text(), parent); };
    } else {
        return nullptr;
    }
    return new navigation::PageRoute(builder, false, name);
}

// Each factory holds its own copy of the name and context and makes a new route, with the argument
// given, whenever it is called.
void defineRoutes(navigation::Navigator& navigator, const RouteContext& context)
{
    for (const navigation::RouteName& name : routeNames(context.screens)) {
        navigator.define(name,
                         [name, context](const QVariant& argument) { return makeRoute(name, context, argument); });
    }
}

} // namespace korvel::shell
