// The core executable on disk: opened read-only (on Windows others may then only read it: no writing, renaming or
// deleting), hashed, and held open until its launch has been tried, so that the file hashed is the file started.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace korvel::helper {

class ReadOnlyFile {
public:
    // Throws HelperError with the system's text (missing file, sharing violation, access denied).
    explicit ReadOnlyFile(const std::filesystem::path& path);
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
#ifdef _WIN32
    void* _handle;
#else
    int _descriptor;
#endif
};

struct VerifiedCore {
    std::filesystem::path executable;
    std::filesystem::path directory; // the core's working directory
    ReadOnlyFile file;
};

// Hashes the file in 4096-byte chunks and compares the digest with `expectedSha256`. Throws HelperError with the
// system's text, "Core executable has no parent directory" or "Core executable SHA256 mismatch".
VerifiedCore verifyCoreExecutable(const std::filesystem::path& executable, std::string_view expectedSha256);

} // namespace korvel::helper
