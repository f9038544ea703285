/*
 * Hands a caught failure to the screens' shared text routine, with doing read as UTF-8.
 */
#include "pages/commerce/commerce_failure.h"

#include "pages/screen/panel_call.h"

namespace korvel::commerce {

QString failureText(const std::exception_ptr& failure, const char* doing)
{
    return screen::panelFailureText(failure, QString::fromUtf8(doing));
}

} // namespace korvel::commerce
