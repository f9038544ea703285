/*
 * Logs the failure of a detached task, as a warning only while the task's context still exists.
 */
#include "util/detached.h"

namespace korvel::detail {

void logDetachedFailure(const QString& context, bool contextAlive, const std::exception_ptr& error)
{
    CommonPrint::log(context + QStringLiteral(": a task nobody waits for failed: ") + errorText(error),
                     contextAlive ? LogLevel::warning : LogLevel::debug);
}

} // namespace korvel::detail
