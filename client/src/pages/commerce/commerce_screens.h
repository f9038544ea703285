#pragma once

// The commerce screens: plans, plan detail and prices, checkout, payment, orders, balance top-up, traffic, invites and gift cards.

#include "pages/screen/screen_context.h"

namespace korvel::commerce {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::commerce
