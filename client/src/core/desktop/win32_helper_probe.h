#pragma once

// The Windows facts behind the helper's trust check, without Qt so that MinGW builds and wine runs them: the
// owners of the loopback listeners of a port (TCP table), the process of the installed helper service
// (service control manager), a process's executable, and ending a process.

#ifdef _WIN32

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::core::win32 {

// Owners of listening IPv4 sockets on 127.0.0.1 or 0.0.0.0 at the port.
std::vector<std::uint32_t> loopbackListenerPids(std::uint16_t port);
// The process id of the running service; none when it is not installed, not running or cannot be asked.
std::optional<std::uint32_t> runningServicePid(const std::wstring& serviceName);
// The full path of the process's executable; empty when it cannot be read.
std::wstring processImagePath(std::uint32_t pid);
bool terminateProcess(std::uint32_t pid);
// Paths compared as Windows compares them: letter case and the separators / and \ do not matter.
bool sameWindowsPath(const std::wstring& a, const std::wstring& b);

} // namespace korvel::core::win32

#endif
