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

// The system's description of an error number (errno on Linux, a Win32 error code on Windows).
std::string systemErrorText(std::uint32_t code);
// The description of the calling thread's last system error.
std::string lastSystemErrorText();
std::uint32_t lastSystemError();

} // namespace korvel::helper
