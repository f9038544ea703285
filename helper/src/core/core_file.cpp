#include "core/core_file.h"

#include "common/failure.h"
#include "core/sha256.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvel::helper {

namespace {
constexpr std::size_t kHashChunkSize = 4096;
}

#ifdef _WIN32

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : _handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr))
{
    if (_handle == INVALID_HANDLE_VALUE)
        throw HelperError(lastSystemErrorText());
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (_handle != INVALID_HANDLE_VALUE)
        CloseHandle(_handle);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : _handle(std::exchange(other._handle, INVALID_HANDLE_VALUE))
{
}

std::size_t ReadOnlyFile::read(char* buffer, std::size_t size)
{
    DWORD count = 0;
    if (!ReadFile(_handle, buffer, static_cast<DWORD>(size), &count, nullptr))
        throw HelperError(lastSystemErrorText());
    return count;
}

#else

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : _descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (_descriptor < 0)
        throw HelperError(lastSystemErrorText());
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : _descriptor(std::exchange(other._descriptor, -1)) {}

std::size_t ReadOnlyFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(_descriptor, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw HelperError(lastSystemErrorText());
    }
}

#endif

VerifiedCore verifyCoreExecutable(const std::filesystem::path& executable, std::string_view expectedSha256)
{
    if (!executable.has_parent_path())
        throw HelperError("Core executable has no parent directory");
    ReadOnlyFile file(executable);
    Sha256 digest;
    char chunk[kHashChunkSize];
    while (const std::size_t count = file.read(chunk, sizeof chunk))
        digest.update(chunk, count);
    if (digest.finishHex() != expectedSha256)
        throw HelperError("Core executable SHA256 mismatch");
    return VerifiedCore{executable, executable.parent_path(), std::move(file)};
}

} // namespace korvel::helper
