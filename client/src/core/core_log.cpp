/*
 * Defines the logging category lcCore under the name korvel.core.
 */
#include "core/core_log.h"

namespace korvel::core {

Q_LOGGING_CATEGORY(lcCore, "korvel.core")

} // namespace korvel::core
