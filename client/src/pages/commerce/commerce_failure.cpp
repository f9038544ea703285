#include "pages/commerce/commerce_failure.h"

#include "base/errors.h"
#include "util/common_print.h"

namespace korvel::commerce {

QString failureText(const std::exception_ptr& failure, const char* doing)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return withoutExceptionWord(QString::fromUtf8(e.what()));
    } catch (...) {
        CommonPrint::logCaught(QString::fromUtf8(doing));
    }
    return {};
}

} // namespace korvel::commerce
