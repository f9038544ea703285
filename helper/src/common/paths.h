// Where the helper, the core it starts and the client it serves live: all in the helper's own directory.
#pragma once

#include <filesystem>
#include <string>

namespace korvel::helper {

#ifdef _WIN32
inline constexpr const char* kCoreExecutableName = "KorvelCore.exe";
inline constexpr const char* kClientExecutableName = "Korvel.exe";
#else
inline constexpr const char* kCoreExecutableName = "KorvelCore";
inline constexpr const char* kClientExecutableName = "Korvel";
#endif

// The running executable's path as the system reports it; throws HelperError with the system's text.
std::filesystem::path currentExecutablePath();

// `name` in the directory of `executable`; throws HelperError("helper executable has no parent directory").
std::filesystem::path besideExecutable(const std::filesystem::path& executable, const char* name);

// A path as UTF-8 text; characters that cannot be converted are replaced by U+FFFD.
std::string pathText(const std::filesystem::path& path);

} // namespace korvel::helper
