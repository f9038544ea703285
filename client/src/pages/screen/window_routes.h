#pragma once

// The window's own routes, named here so that the shell, the account pages and the home screen's pages, which
// open one another, share one declaration.

#include "navigation/route_name.h"

namespace korvel::screen::routes {

// The gate: replaces itself with home (a session was restored) or login.
inline const navigation::RouteName gate{QStringLiteral("/")};
// The home screen with the navigation rail.
inline const navigation::RouteName home{QStringLiteral("/home")};
inline const navigation::RouteName login{QStringLiteral("/login")};
inline const navigation::RouteName registration{QStringLiteral("/register")};
inline const navigation::RouteName resetPassword{QStringLiteral("/reset_password")};
inline const navigation::RouteName changePassword{QStringLiteral("/change_password")};

} // namespace korvel::screen::routes
