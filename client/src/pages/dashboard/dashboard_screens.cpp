#include "pages/dashboard/dashboard_screens.h"

namespace korvel::dashboard {

screen::Screens screens() { return {}; }

} // namespace korvel::dashboard
