// Who is calling: the account and the processes behind the other end of a loopback connection, found from the
// kernel's socket table and /proc on Linux and from the TCP table on Windows, and whether those processes run the
// installed client's executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvel::helper {

// Both ends of an accepted IPv4 connection, addresses and ports in host order.
struct LoopbackConnection {
    std::uint32_t helperAddress = 0;
    std::uint16_t helperPort = 0;
    std::uint32_t callerAddress = 0;
    std::uint16_t callerPort = 0;
};

// True when some process holds the caller's end and every such process runs `client`.
bool isInstalledClient(const LoopbackConnection& connection, const std::filesystem::path& client);

// Per platform:
// The account that owns the caller's end of `connection`: on Linux the uid of the socket's owner in decimal, on
// Windows the SID of the user of the process that holds it ("S-1-5-21-..."). None when the caller cannot be found
// (it has gone, or the system will not tell).
std::optional<std::string> callerAccount(const LoopbackConnection& connection);
// The account of this process in the same form: the account its own connections show.
std::string processAccount();
// The executables of the processes that hold the caller's end of `connection` (an empty path for one that cannot
// be inspected); empty when none can be found.
std::vector<std::filesystem::path> callerExecutables(const LoopbackConnection& connection);
// Whether the process `pid` holds the caller's end of `connection`: on Windows the process that owns it, on Linux
// one whose descriptors include it.
bool isHeldByProcess(const LoopbackConnection& connection, std::uint32_t pid);
// Whether a running process's executable is `client`, by the platform's rules for paths.
bool isSameExecutable(const std::filesystem::path& running, const std::filesystem::path& client);

} // namespace korvel::helper
