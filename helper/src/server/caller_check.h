// Who is calling: the process behind the other end of a loopback connection, found from /proc on Linux and from the
// TCP table on Windows, and whether it runs the installed client's executable.
#pragma once

#include <cstdint>
#include <filesystem>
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
// The executables of the processes that hold the caller's end of `connection` (an empty path for one that cannot
// be inspected); empty when none can be found.
std::vector<std::filesystem::path> callerExecutables(const LoopbackConnection& connection);
// Whether a running process's executable is `client`, by the platform's rules for paths.
bool isSameExecutable(const std::filesystem::path& running, const std::filesystem::path& client);

} // namespace korvel::helper
