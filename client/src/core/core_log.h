#pragma once

// The log category of the core's transport and calls.

#include <QLoggingCategory>

namespace korvel::core {

Q_DECLARE_LOGGING_CATEGORY(lcCore)

} // namespace korvel::core
