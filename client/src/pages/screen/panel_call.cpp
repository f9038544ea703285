#include "pages/screen/panel_call.h"

#include "base/errors.h"
#include "panel/session_expiry.h"
#include "util/common_print.h"

namespace korvel::screen {

QString panelFailureText(const std::exception_ptr& failure, const QString& doing)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return withoutExceptionWord(QString::fromUtf8(e.what()));
    } catch (...) {
        CommonPrint::logCaught(doing);
    }
    return {};
}

bool endsPanelSession(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception&) {
        return panel::isSessionInvalidApiError(failure);
    } catch (...) {
        // Neither a reply nor a text: nothing says the session ended (its text, none, is logged).
        return false;
    }
}

} // namespace korvel::screen
