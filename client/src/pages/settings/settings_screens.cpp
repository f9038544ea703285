#include "pages/settings/settings_screens.h"

namespace korvel::settings {

screen::Screens screens() { return {}; }

} // namespace korvel::settings
