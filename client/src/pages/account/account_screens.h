#pragma once

// The account screens: the gate, sign-in, registration, password reset and change, the captcha, the subscription loader and the start-up error screen.

#include "pages/screen/screen_context.h"

namespace korvel::account {

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::account
