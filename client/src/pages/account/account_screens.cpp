#include "pages/account/account_screens.h"

namespace korvel::account {

screen::Screens screens() { return {}; }

} // namespace korvel::account
