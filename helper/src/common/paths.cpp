/*
 * Finds the running executable, builds the path of a file that lies beside it and turns paths into
 * UTF-8 text for messages and the like.
 */
#include "common/paths.h"

#include "common/failure.h"
#include "common/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace korvel::helper {

std::filesystem::path currentExecutablePath()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw HelperError(lastSystemErrorText());
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated; a path that fits is shorter, as its terminator is not counted.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
        throw HelperError(lastSystemErrorText());
    // readlink writes no terminator and returns the count, so this cuts off the unused zeros.
    buffer.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(buffer);
#endif
}

std::filesystem::path besideExecutable(const std::filesystem::path& executable, const char* name)
{
    // A bare file name such as "helper" has no parent path and is refused.
    if (!executable.has_parent_path())
        throw HelperError("helper executable has no parent directory");
    return executable.parent_path() / name;
}

std::string pathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    return narrow(path.native());
#else
    return replaceInvalidUtf8(path.native());
#endif
}

} // namespace korvel::helper
