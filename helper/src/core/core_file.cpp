/*
 * Opens the core executable, hashes it and hands it on as a VerifiedCore whose file stays open.
 * ReadOnlyFile owns one system handle or descriptor; verifyCoreExecutable reads chunks through it
 * into a Sha256 and compares the finished digest with the expected one. On Windows the opened file
 * itself is handed on. On Linux the folder and the file are first checked for who may write them,
 * then each chunk is both hashed and copied into an in-memory file, which is sealed once the
 * digest has matched.
 */
#include "core/core_file.h"

#include "common/failure.h"
#include "core/sha256.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The source keeps the invalid value, so its destructor closes nothing and the handle has a single
// owner.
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

ReadOnlyFile ReadOnlyFile::adopt(int descriptor)
{
    // Nothing is checked here: a failed creation may pass -1 in, which the destructor skips, so
    // the caller has to test descriptor() before using the file.
    ReadOnlyFile file;
    file._descriptor = descriptor;
    return file;
}

std::size_t ReadOnlyFile::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(_descriptor, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        // A signal that interrupts the call before data arrives gives EINTR, which says nothing
        // about the file, so the read is repeated.
        if (errno != EINTR)
            throw HelperError(lastSystemErrorText());
    }
}

#endif

#ifdef _WIN32

VerifiedCore verifyCoreExecutable(const std::filesystem::path& executable, std::string_view expectedSha256)
{
    if (!executable.has_parent_path())
        throw HelperError("Core executable has no parent directory");
    ReadOnlyFile file(executable);
    Sha256 digest;
    char chunk[kHashChunkSize];
    // A count of 0 marks the end of the file and ends the loop; a failed read throws, so a partly
    // read file never reaches the comparison.
    while (const std::size_t count = file.read(chunk, sizeof chunk))
        digest.update(chunk, count);
    if (digest.finishHex() != expectedSha256)
        throw HelperError("Core executable SHA256 mismatch");
    return VerifiedCore{executable, executable.parent_path(), std::move(file)};
}

#else

namespace {

// Only root and the helper's own user may change what the helper starts or the folder it starts it in.
bool othersMayWrite(int descriptor)
{
    // The open descriptor is examined, not the path, so the answer holds for the very file that is
    // read afterwards.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw HelperError(lastSystemErrorText());
    // Mode 0775 is refused for its group write bit even when root owns the file; 0755 passes if
    // the owner is root or the helper's effective user.
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (status.st_uid != 0 && status.st_uid != ::geteuid());
}

int newSealableFile(const std::string& name)
{
#ifdef MFD_EXEC
    // Kernels that know the flag may be set to refuse starting in-memory files without it.
    const int withExec = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    // EINVAL is how a kernel that does not know the flag answers, and only then is the call
    // repeated without it. Other failures go to the caller as -1 with errno still set.
    if (withExec >= 0 || errno != EINVAL)
        return withExec;
#endif
    return ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

void writeAll(int descriptor, const char* data, std::size_t size)
{
    // write may take fewer bytes than asked, so the pointer and the remaining size advance by what
    // was taken.
    while (size > 0) {
        const ssize_t count = ::write(descriptor, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw HelperError(lastSystemErrorText());
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

} // namespace

VerifiedCore verifyCoreExecutable(const std::filesystem::path& executable, std::string_view expectedSha256)
{
    if (!executable.has_parent_path())
        throw HelperError("Core executable has no parent directory");
    const std::filesystem::path directory = executable.parent_path();
    {
        // A folder can be opened read-only like a file; only its descriptor is needed, and it is
        // closed at the end of this block.
        const ReadOnlyFile folder(directory);
        if (othersMayWrite(folder.descriptor()))
            throw HelperError("Core folder is writable by other users");
    }
    ReadOnlyFile file(executable);
    if (othersMayWrite(file.descriptor()))
        throw HelperError("Core executable is writable by other users");

    // The name is just a label for the in-memory file, so equal names do not clash.
    ReadOnlyFile copy = ReadOnlyFile::adopt(newSealableFile(executable.filename().native()));
    if (copy.descriptor() < 0)
        throw HelperError(lastSystemErrorText());
    Sha256 digest;
    char chunk[kHashChunkSize];
    while (const std::size_t count = file.read(chunk, sizeof chunk)) {
        digest.update(chunk, count);
        // Digest and copy are fed from the same chunk, so a later change to the file on disk
        // cannot make the copy differ from what was hashed.
        writeAll(copy.descriptor(), chunk, count);
    }
    if (digest.finishHex() != expectedSha256)
        throw HelperError("Core executable SHA256 mismatch");
    // The seals come last because F_SEAL_WRITE would make writeAll fail; F_SEAL_SEAL then keeps
    // the set of seals from being changed.
    if (::fcntl(copy.descriptor(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        throw HelperError(lastSystemErrorText());
    return VerifiedCore{executable, directory, std::move(copy)};
}

#endif

} // namespace korvel::helper
