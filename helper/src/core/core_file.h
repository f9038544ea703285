// The core executable on disk: opened read-only (on Windows others may then only read it: no writing, renaming or
// deleting), hashed, and held open until its launch has been tried, so that the file hashed is the file started.
// Linux cannot lock a file against writers: there the bytes are copied while they are hashed into a sealed
// in-memory file, and that copy is what starts; a core file or folder that others may write is refused.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace korvel::helper {

class ReadOnlyFile {
public:
    // Throws HelperError with the system's text (missing file, sharing violation, access denied).
    explicit ReadOnlyFile(const std::filesystem::path& path);
#ifndef _WIN32
    // Takes over an open descriptor.
    static ReadOnlyFile adopt(int descriptor);
#endif
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ReadOnlyFile(const ReadOnlyFile&) = delete;

    // The count read, 0 at the end; throws HelperError with the system's text.
    std::size_t read(char* buffer, std::size_t size);

#ifdef _WIN32
    void* handle() const { return _handle; }
#else
    int descriptor() const { return _descriptor; }
#endif

private:
#ifndef _WIN32
    ReadOnlyFile() = default;
#endif
#ifdef _WIN32
    void* _handle;
#else
    int _descriptor = -1;
#endif
};

struct VerifiedCore {
    std::filesystem::path executable;
    std::filesystem::path directory; // the core's working directory
    ReadOnlyFile file;               // Linux: the sealed copy
};

// Hashes the file in 4096-byte chunks and compares the digest with `expectedSha256`. Throws HelperError with the
// system's text, "Core executable has no parent directory" or "Core executable SHA256 mismatch"; on Linux also
// "Core executable is writable by other users" and "Core folder is writable by other users" (writable by group or
// others, or owned by another user than root and the helper's own).
VerifiedCore verifyCoreExecutable(const std::filesystem::path& executable, std::string_view expectedSha256);

} // namespace korvel::helper
