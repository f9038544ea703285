#pragma once

// The home page and its tabs and views: account tab, tools, proxies, connections, logs and resources.

#include "pages/screen/screen_context.h"

namespace korvel::home {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::home
