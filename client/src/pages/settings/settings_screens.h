#pragma once

// The settings views: DNS, basic and advanced configuration, ports, network, rules, scripts, chain proxy, application, theme, about and developer.

#include "pages/screen/screen_context.h"

namespace korvel::settings {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::settings
