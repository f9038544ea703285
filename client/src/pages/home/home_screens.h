#pragma once

// The home page and its tabs and views: account tab, tools, proxies, connections, logs and resources.

#include "pages/screen/screen_context.h"

namespace korvel::home {

// The home screen's views as pages of their own.
inline const navigation::RouteName kConnectionsRoute{QStringLiteral("/connections")};
inline const navigation::RouteName kLogsRoute{QStringLiteral("/logs")};
inline const navigation::RouteName kResourcesRoute{QStringLiteral("/resources")};
inline const navigation::RouteName kToolsRoute{QStringLiteral("/tools")};
inline const navigation::RouteName kProxiesRoute{QStringLiteral("/proxies")};

// The routes and home-screen pages of this library.
screen::Screens screens();
// The tools view, for the rail's settings entry (a side sheet) and the account tab's mobile entry.
QWidget* toolsView(const screen::ScreenContext& context, QWidget* parent);

} // namespace korvel::home
