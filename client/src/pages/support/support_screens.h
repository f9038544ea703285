#pragma once

// The support screens: tickets, the More page, the notice centre, the knowledge centre and the customer-service chat pages.

#include "pages/screen/screen_context.h"

namespace korvel::support {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::support
