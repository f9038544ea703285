#pragma once

// The account screens: the gate, sign-in, registration, password reset and change, the captcha, the subscription loader and the start-up error screen.

#include "pages/screen/screen_context.h"

namespace korvel::account {

// The password change as a view other screens open in their own sheet (the account tab's entry).
inline constexpr screen::ViewName kChangePasswordView = screen::ViewName::changePassword;

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::account
