#pragma once

// What keeps the client's data to the current Windows user: data sealed for that user (DPAPI), and the check that
// a folder's access list lets nobody else in.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform::win32 {

// The bytes sealed for the current user on this machine (CryptProtectData, no prompt): only a process of that user
// opens them again. None when the system refuses.
std::optional<std::string> protectForUser(std::string_view plain);
// The bytes of data protectForUser sealed; none when it was sealed for another user or machine, or was changed.
std::optional<std::string> unprotectForUser(std::string_view sealed);

// Whether the folder's access list lets an account other than the current user, the system and the administrators
// read or change it or what it holds (entries passed on to its content count; a missing list lets everybody in);
// none when the list cannot be read. It is only read.
std::optional<bool> othersMayAccess(const std::wstring& path);
// The same rule over a security descriptor (with its access list) already read.
std::optional<bool> othersMayAccessOf(void* securityDescriptor);

} // namespace korvel::platform::win32
