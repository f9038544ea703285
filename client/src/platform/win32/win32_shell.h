#pragma once

// Starting a program elevated, and whether a folder is safe to start elevated programs from.

#include <string>

namespace korvel::platform::win32 {

// ShellExecuteW with the verb "runas", no owner window and a normal window: the result code, above 32 on success.
// Returns once the program has started (after the user confirmed the prompt), without waiting for its end.
long long runas(const std::wstring& path, const std::wstring& arguments);

enum class WriteProtection { protectedFromUser, writableByUser, unknown };

// Whether only the system and administrators can change the file or folder: it is owned by SYSTEM, the
// Administrators group or TrustedInstaller, and its access list grants no right to change, delete or re-own it
// to anyone else. An elevated program started from a path the user can change runs whatever the user put there.
WriteProtection writeProtection(const std::wstring& path);
// The same rule over a security descriptor (with owner and access list) already read.
WriteProtection writeProtectionOf(void* securityDescriptor);

} // namespace korvel::platform::win32
