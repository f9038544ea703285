#pragma once

// The failures of the core's transport and calls, and how loudly to log them.

#include "base/errors.h"
#include "base/json.h"
#include "enum/enum.h"

#include <exception>

namespace korvel::core {

// The failure codes of core calls. transport_disconnected and transport_error mean that the core is away.
inline constexpr const char* kTransportDisconnected = "transport_disconnected";
inline constexpr const char* kTransportError = "transport_error";
// A call whose answer is required got none (the handler of getConfig raises it).
inline constexpr const char* kEmptyResult = "empty_result";

// A wait that ran out of time.
class TimeoutError : public Error {
    using Error::Error;
};

// The failure of a core call: the core's own error object, or a transport failure under one of the codes above.
// what() is the text form "CoreMethodException(code, message, details)".
class CoreMethodException : public Error {
public:
    CoreMethodException(QString code, QString message, Json details = nullptr);

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const Json& details() const { return _details; }
    bool isCoreUnavailable() const;

private:
    QString _code;
    QString _message;
    Json _details;
};

// debug for time-outs and for calls that failed because the core is away; warning for everything else.
LogLevel coreFailureLogLevel(const std::exception& error);

} // namespace korvel::core
