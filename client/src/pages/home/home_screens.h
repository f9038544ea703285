#pragma once

// The home page and its tabs and views: account tab, tools, proxies, connections, logs and resources.

#include "pages/screen/screen_context.h"

namespace korvel::home {

// The routes and home-screen pages of this library.
screen::Screens screens();
// The tools view, for the rail's settings entry (a side sheet) and the account tab's mobile entry.
QWidget* toolsView(const screen::ScreenContext& context, QWidget* parent);

} // namespace korvel::home
