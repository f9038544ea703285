#include "pages/home/home_screens.h"

namespace korvel::home {

screen::Screens screens() { return {}; }

} // namespace korvel::home
