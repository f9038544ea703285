#pragma once

// Replacing a file in one step with content that is known to be on the disk. No Qt, so that the Windows half is
// compiled by the MinGW check too; file_ext is the interface the client uses.

#include <cstddef>
#include <filesystem>
#include <string>

namespace korvel::file_ext {

// Creates temp (which must not exist yet), writes the size bytes at data to it, flushes it to the disk, checks
// that it holds exactly size bytes and renames it over target; an existing target's permissions carry over
// (POSIX). Every step's result is checked: on any failure temp is removed, target is left as it was, and the
// failing step with the system's reason comes back. Empty on success.
std::string writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target, const char* data,
                            std::size_t size);

} // namespace korvel::file_ext
