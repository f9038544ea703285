/*
 * Replaces a file by writing a new one under a temporary name and renaming it over the target,
 * once for Windows and once for POSIX. In both halves writeAndReplace creates the file, writeFile
 * fills, flushes and measures it, and writeAll copes with partial writes. Errors travel as
 * strings, where empty means success; the first one stops the later steps, is kept through the
 * clean-up and is returned. The rename comes after flush and close, so the target's name does not
 * move to unfinished content.
 */
#include "util/durable_write.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvel::file_ext {
namespace {

std::string failed(const char* step, int code)
{
    // Gives the step, the system's text and the code, as in "create: No such file or directory
    // (2)" on Linux.
    return std::string(step) + ": " + std::system_category().message(code) + " (" + std::to_string(code) + ")";
}

} // namespace

#ifdef _WIN32

namespace {

// Call it directly after the failing call, since a later system call may overwrite the last error.
std::string failedNow(const char* step) { return failed(step, static_cast<int>(GetLastError())); }

std::string writeAll(HANDLE file, const char* data, std::size_t size)
{
    while (size > 0) {
        // WriteFile takes a 32-bit length, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) {
            return failedNow("write");
        }
        // Without progress size would stay the same and the loop would not end.
        if (written == 0) {
            return "write: nothing was written";
        }
        data += written;
        size -= written;
    }
    return {};
}

std::string writeFile(HANDLE file, const char* data, std::size_t size)
{
    if (std::string error = writeAll(file, data, size); !error.empty()) {
        return error;
    }
    if (!FlushFileBuffers(file)) {
        return failedNow("flush to disk");
    }
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length)) {
        return failedNow("size");
    }
    if (static_cast<unsigned long long>(length.QuadPart) != size) {
        return "size: " + std::to_string(length.QuadPart) + " of " + std::to_string(size) + " bytes on disk";
    }
    return {};
}

} // namespace

std::string writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target, const char* data,
                            std::size_t size)
{
    const HANDLE file =
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Returns without deleting: CREATE_NEW also fails when temp already exists, and that file
    // belongs to somebody else.
    if (file == INVALID_HANDLE_VALUE) {
        return failedNow("create");
    }
    std::string error = writeFile(file, data, size);
    // CloseHandle stands first in the condition so that the handle is released after a failed
    // write too. It must be closed before the move, because it was opened without sharing.
    if (!CloseHandle(file) && error.empty()) {
        error = failedNow("close");
    }
    if (error.empty()
        && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failedNow("rename");
    }
    if (!error.empty()) {
        DeleteFileW(temp.c_str());
    }
    return error;
}

#else

namespace {

std::string failedNow(const char* step) { return failed(step, errno); }

std::string writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            return failedNow("write");
        }
        if (written == 0) {
            return "write: nothing was written";
        }
        // A short write is normal: if 4 of 10 bytes went out, the next round starts at the fifth
        // with 6 left.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::string writeFile(int fd, const std::filesystem::path& target, const char* data, std::size_t size)
{
    struct stat existing {};
    // Set before the first byte is written, so the content of a 0600 target is not exposed through
    // a temporary file created as 0644. A target that cannot be looked up leaves the mode from
    // open.
    if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return failedNow("permissions");
    }
    if (std::string error = writeAll(fd, data, size); !error.empty()) {
        return error;
    }
    if (::fsync(fd) != 0) {
        return failedNow("flush to disk");
    }
    struct stat written {};
    if (::fstat(fd, &written) != 0) {
        return failedNow("size");
    }
    if (static_cast<std::size_t>(written.st_size) != size) {
        return "size: " + std::to_string(written.st_size) + " of " + std::to_string(size) + " bytes on disk";
    }
    return {};
}

} // namespace

std::string writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target, const char* data,
                            std::size_t size)
{
    // New files get what the umask allows, as any file the program creates.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return failedNow("create");
    }
    std::string error = writeFile(fd, target, data, size);
    // A failed close can be the first report of a failed write on some file systems.
    if (::close(fd) != 0 && error.empty()) {
        error = failedNow("close");
    }
    if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = failedNow("rename");
    }
    if (!error.empty()) {
        ::unlink(temp.c_str());
    }
    return error;
}

#endif

} // namespace korvel::file_ext
