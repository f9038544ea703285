#include "pages/commerce/commerce_screens.h"

namespace korvel::commerce {

screen::Screens screens() { return {}; }

} // namespace korvel::commerce
