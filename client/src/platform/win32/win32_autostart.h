#pragma once

// Launch at logon for the current user: the value in HKCU\...\CurrentVersion\Run and its entry in the shell's
// start-up list (Explorer\StartupApproved\Run), whose first byte is odd when the user switched it off.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform::win32 {

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kStartupApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The Run value; none when it is missing or no text.
std::optional<std::wstring> readRunValue(const std::wstring& name);
bool writeRunValue(const std::wstring& name, const std::wstring& command);
// True also when there was nothing to delete.
bool deleteRunValue(const std::wstring& name);

// The StartupApproved bytes; none when the value is missing.
std::optional<std::vector<std::uint8_t>> readStartupApproved(const std::wstring& name);
bool writeStartupApproved(const std::wstring& name, const std::vector<std::uint8_t>& bytes);
bool deleteStartupApproved(const std::wstring& name);

} // namespace korvel::platform::win32
