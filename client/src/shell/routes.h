#pragma once

// The route table of the root navigator, initial route "/": the gate ("/"), which replaces itself with "/home"
// or "/login", the home screen with the navigation rail, and the account pages. Screens that have not landed show
// a placeholder page naming their route.

#include "enum/enum.h"

#include <QCoroTask>
#include <QStringList>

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
};

inline const QString kInitialRoute = QStringLiteral("/");
QStringList routeNames();
// A new route of the table; null for an unknown name.
navigation::Route* makeRoute(const QString& name, const RouteContext& context);
void defineRoutes(navigation::Navigator& navigator, const RouteContext& context);

} // namespace korvel::shell
