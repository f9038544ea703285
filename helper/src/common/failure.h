// Failures of the helper: a fixed message with context and, when the system reported one, its error text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvel::helper {

class HelperError : public std::runtime_error {
public:
    explicit HelperError(const std::string& message, std::string cause = {});

    const std::string& cause() const { return _cause; }
    // The message, followed by ": " and the cause when there is one.
    std::string text() const;

private:
    std::string _cause;
};

// The helper's port is held by another program: the run cannot start. Such a failure ends the program with
// kPortTakenExitCode, which is all an install sees of its service's end, so that it can say why.
class PortTakenError : public HelperError {
public:
    using HelperError::HelperError;
};

constexpr int kPortTakenExitCode = 3;

// "port <port> on 127.0.0.1 is held by another program"
std::string portTakenText(unsigned short port);

// The system's description of an error number (errno on Linux, a Win32 error code on Windows).
std::string systemErrorText(std::uint32_t code);
// The description of the calling thread's last system error.
std::string lastSystemErrorText();
std::uint32_t lastSystemError();

} // namespace korvel::helper
