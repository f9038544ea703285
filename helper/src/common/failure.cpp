/*
 * Builds the texts with which the helper reports a failure: an exception's message joined with its
 * cause, and a system error number put into words. A caller that has just seen a system call fail
 * throws HelperError with lastSystemErrorText(), which reads the calling thread's error number and
 * words it through systemErrorText(). The number has to be read before another system call can
 * replace it.
 */
#include "common/failure.h"

#ifdef _WIN32
#include <windows.h>

#include "common/text.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace korvel::helper {

HelperError::HelperError(const std::string& message, std::string cause)
    : std::runtime_error(message), _cause(std::move(cause))
{
}

std::string HelperError::text() const
{
    return _cause.empty() ? std::string(what()) : std::string(what()) + ": " + _cause;
}

std::string portTakenText(unsigned short port)
{
    return "port " + std::to_string(port) + " on 127.0.0.1 is held by another program";
}

std::string systemErrorText(std::uint32_t code)
{
#ifdef _WIN32
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the cast pointer, so LocalFree has to release it.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text = narrow(std::wstring_view(buffer, length));
        LocalFree(buffer);
        // System messages end in a line break, which would otherwise stand before the appended
        // number.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    if (text.empty())
        text = "Unknown error";
#else
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    const std::string text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
#endif
    // On Linux, code 2 gives "No such file or directory (os error 2)".
    return text + " (os error " + std::to_string(code) + ")";
}

std::uint32_t lastSystemError()
{
#ifdef _WIN32
    return GetLastError();
#else
    return static_cast<std::uint32_t>(errno);
#endif
}

std::string lastSystemErrorText() { return systemErrorText(lastSystemError()); }

} // namespace korvel::helper
