/*
 * Builds the exception for a failed core call and picks the log level of a failure by its dynamic
 * type. A call failure is quiet only if its code says the core is away.
 */
#include "core/core_errors.h"

namespace korvel::core {

namespace {

QString textForm(const QString& code, const QString& message, const Json& details)
{
    return QStringLiteral("CoreMethodException(%1, %2, %3)").arg(code, message, jsonValueText(details));
}

} // namespace

// The base is initialised first, so textForm reads the strings before the members move them out.
CoreMethodException::CoreMethodException(QString code, QString message, Json details)
    : Error(textForm(code, message, details)),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details))
{
}

bool CoreMethodException::isCoreUnavailable() const
{
    return _code == QLatin1String(kTransportDisconnected) || _code == QLatin1String(kTransportError);
}

LogLevel coreFailureLogLevel(const std::exception& error)
{
    if (dynamic_cast<const TimeoutError*>(&error)) {
        return LogLevel::debug;
    }
    if (const auto* e = dynamic_cast<const CoreMethodException*>(&error); e && e->isCoreUnavailable()) {
        return LogLevel::debug;
    }
    return LogLevel::warning;
}

} // namespace korvel::core
