// The Linux stand-in of the TCP table: the socket's inode from /proc/net/tcp, its holders from /proc/<pid>/fd.
#include "server/caller_check.h"

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

// The inode of the socket whose local end is the caller's and whose remote end is the helper's.
std::optional<std::string> callerSocketInode(const LoopbackConnection& connection)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        unsigned localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0;
        // Addresses are the raw network-order words printed as native integers; ports are in host order.
        if (std::sscanf(local.c_str(), "%X:%X", &localAddress, &localPort) != 2
            || std::sscanf(remote.c_str(), "%X:%X", &remoteAddress, &remotePort) != 2)
            continue;
        if (localAddress == htonl(connection.callerAddress) && localPort == connection.callerPort
            && remoteAddress == htonl(connection.helperAddress) && remotePort == connection.helperPort)
            return inode;
    }
    return std::nullopt;
}

bool isProcessDirectory(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::vector<fs::path> callerExecutables(const LoopbackConnection& connection)
{
    std::vector<fs::path> executables;
    const auto inode = callerSocketInode(connection);
    if (!inode || *inode == "0")
        return executables;
    const std::string wanted = "socket:[" + *inode + "]";
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        if (!isProcessDirectory(process))
            continue;
        std::error_code fdError;
        for (const auto& descriptor : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(descriptor.path(), linkError).native() != wanted)
                continue;
            // A process that cannot be read (or has died meanwhile) counts as an unknown executable.
            std::error_code exeError;
            executables.push_back(fs::read_symlink(process.path() / "exe", exeError));
            break;
        }
    }
    return executables;
}

bool isSameExecutable(const fs::path& running, const fs::path& client)
{
    // The kernel reports the resolved path of the image.
    std::error_code error;
    const fs::path expected = fs::weakly_canonical(client, error);
    return !error && !running.empty() && running == expected;
}

} // namespace korvel::helper
