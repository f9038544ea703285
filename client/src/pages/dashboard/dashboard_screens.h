#pragma once

// The dashboard: connect button, mode and status tiles, proxy selector, subscription card, notices, campus mode.

#include "pages/screen/screen_context.h"

namespace korvel::dashboard {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::dashboard
