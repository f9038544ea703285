#include "pages/support/support_screens.h"

namespace korvel::support {

screen::Screens screens() { return {}; }

} // namespace korvel::support
