#pragma once

// The settings views: DNS, basic and advanced configuration, ports, network, rules, scripts, chain proxy, application,
// theme, about and developer.

#include "pages/screen/screen_context.h"
#include "pages/settings/setting_row.h"

namespace korvel::settings {

// Route names of the settings views (the tools view and the account tab push them).
inline const navigation::RouteName kConfigRoute{QStringLiteral("/settings/config")};
inline const navigation::RouteName kAdvancedConfigRoute{QStringLiteral("/settings/advanced")};
inline const navigation::RouteName kNetworkRoute{QStringLiteral("/settings/network")};
inline const navigation::RouteName kDnsRoute{QStringLiteral("/settings/dns")};
inline const navigation::RouteName kAddedRulesRoute{QStringLiteral("/settings/rules")};
inline const navigation::RouteName kApplicationRoute{QStringLiteral("/settings/application")};
inline const navigation::RouteName kAboutRoute{QStringLiteral("/settings/about")};
inline const navigation::RouteName kDeveloperRoute{QStringLiteral("/settings/developer")};
inline const navigation::RouteName kThemeRoute{QStringLiteral("/settings/theme")};
inline const navigation::RouteName kScriptsRoute{QStringLiteral("/settings/scripts")};
inline const navigation::RouteName kChainProxyRoute{QStringLiteral("/settings/chain_proxy")};

// Views other screens open in place (a side sheet or a sheet) by name.
inline constexpr screen::ViewName kThemeView = screen::ViewName::theme;
inline constexpr screen::ViewName kScriptsView = screen::ViewName::scripts;
inline constexpr screen::ViewName kChainProxyView = screen::ViewName::chainProxy;

// The routes and home-screen pages of this library.
screen::Screens screens();

// What a page is built with in the running client.
PageEnv pageEnv(const screen::ScreenContext& context);

} // namespace korvel::settings
