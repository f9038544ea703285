#pragma once

// The route table of the root navigator, initial route the gate, which replaces itself with home or login, the
// home screen with the navigation rail, and the account pages (screen::routes). Screens that have not landed show
// a placeholder page naming their route.

#include "enum/enum.h"
#include "pages/screen/screen_context.h"
#include "pages/screen/window_routes.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace korvel::state {
class Container;
}

namespace korvel::navigation {
class Navigator;
class Route;
} // namespace korvel::navigation

namespace korvel::shell {

struct RouteContext {
    // Not owned; lives as long as the navigator.
    state::Container* container = nullptr;
    // Whether a stored session exists; none: straight to login.
    std::function<QCoro::Task<bool>()> hasSession;
    // Switches the home screen's page.
    std::function<void(PageLabel)> toPage;
    // Back on the home screen with nothing open in the current page: closes or hides the window.
    std::function<QCoro::Task<>()> handleClose;
    // What the screens are built with, and the screens libraries' routes, which take the place of placeholders.
    screen::ScreenContext screen;
    QList<screen::Screens> screens;
};

// Every screens library's routes and home-screen pages.
QList<screen::Screens> allScreens();

inline const navigation::RouteName& kInitialRoute = screen::routes::gate;
QList<navigation::RouteName> routeNames(const QList<screen::Screens>& screens = {});
// A new route of the table; null for an unknown name.
navigation::Route* makeRoute(const navigation::RouteName& name, const RouteContext& context,
                             const QVariant& argument = {});
void defineRoutes(navigation::Navigator& navigator, const RouteContext& context);

} // namespace korvel::shell
