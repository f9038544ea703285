// The Linux stand-in of the TCP table: the caller's socket (its inode and owner) from the kernel's socket
// diagnostics, or from /proc/net/tcp where those cannot be asked; its holders from /proc/<pid>/fd, looking only at
// processes of the socket's owner and of root, which is what keeps the check cheap. The owner is the user whose
// process created the socket, whoever holds it now. (SO_PEERCRED tells nothing for TCP.)
#include "server/caller_check.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

struct CallerSocket {
    std::string inode;
    uid_t owner = 0;
};

// One exact lookup of the socket whose local end is the caller's and whose remote end is the helper's.
std::optional<CallerSocket> diagnosedSocket(const LoopbackConnection& connection)
{
    const int netlink = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(connection.callerPort);
    message.request.id.idiag_dport = htons(connection.helperPort);
    message.request.id.idiag_src[0] = htonl(connection.callerAddress);
    message.request.id.idiag_dst[0] = htonl(connection.helperAddress);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<CallerSocket> found;
    alignas(nlmsghdr) char reply[8192];
    if (::sendto(netlink, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == static_cast<ssize_t>(sizeof message)) {
        const ssize_t size = ::recv(netlink, reply, sizeof reply, 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
        if (size > 0 && NLMSG_OK(header, static_cast<unsigned>(size)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            found = CallerSocket{std::to_string(socket->idiag_inode), socket->idiag_uid};
        } else if (size > 0 && NLMSG_OK(header, static_cast<unsigned>(size)) && header->nlmsg_type == NLMSG_ERROR) {
            found = CallerSocket{}; // no such socket: the caller has gone
        }
    }
    ::close(netlink);
    return found;
}

// The same from the kernel's table, for systems that refuse the diagnostics.
std::optional<CallerSocket> tabledSocket(const LoopbackConnection& connection)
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
            return CallerSocket{inode, static_cast<uid_t>(std::stoul(uid))};
    }
    return CallerSocket{};
}

bool isProcessDirectory(const fs::directory_entry& entry)
{
    const std::string name = entry.path().filename().string();
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The caller's socket; an empty inode when there is none.
CallerSocket callerSocket(const LoopbackConnection& connection)
{
    auto socket = diagnosedSocket(connection);
    if (!socket)
        socket = tabledSocket(connection);
    if (socket->inode == "0")
        socket->inode.clear();
    return *socket;
}

// Whether a process's descriptor folder links to `wanted`. Read without allocating per descriptor: the check runs
// through every descriptor of every process of the caller's user and of root, the helper's own included.
bool holdsSocket(const fs::path& descriptors, const std::string& wanted)
{
    DIR* folder = ::opendir(descriptors.c_str());
    if (!folder)
        return false;
    bool found = false;
    char target[64];
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t size = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof target);
        if (size == static_cast<ssize_t>(wanted.size())
            && wanted.compare(0, wanted.size(), target, wanted.size()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

} // namespace

std::optional<std::string> callerAccount(const LoopbackConnection& connection)
{
    const CallerSocket socket = callerSocket(connection);
    if (socket.inode.empty())
        return std::nullopt;
    return std::to_string(socket.owner);
}

std::string processAccount() { return std::to_string(::geteuid()); }

std::vector<fs::path> callerExecutables(const LoopbackConnection& connection)
{
    std::vector<fs::path> executables;
    const CallerSocket socket = callerSocket(connection);
    if (socket.inode.empty())
        return executables;
    const std::string wanted = "socket:[" + socket.inode + "]";
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        if (!isProcessDirectory(process))
            continue;
        // A process's folder belongs to its user, or to root when it may not be inspected by others.
        struct stat owner {};
        if (::stat(process.path().c_str(), &owner) != 0 || (owner.st_uid != socket.owner && owner.st_uid != 0))
            continue;
        if (holdsSocket(process.path() / "fd", wanted)) {
            // A process that cannot be read (or has died meanwhile) counts as an unknown executable.
            std::error_code exeError;
            executables.push_back(fs::read_symlink(process.path() / "exe", exeError));
        }
    }
    return executables;
}

bool isHeldByProcess(const LoopbackConnection& connection, std::uint32_t pid)
{
    const CallerSocket socket = callerSocket(connection);
    return !socket.inode.empty()
           && holdsSocket(fs::path("/proc") / std::to_string(pid) / "fd", "socket:[" + socket.inode + "]");
}

bool isSameExecutable(const fs::path& running, const fs::path& client)
{
    // The kernel reports the resolved path of the image.
    std::error_code error;
    const fs::path expected = fs::weakly_canonical(client, error);
    return !error && !running.empty() && running == expected;
}

} // namespace korvel::helper
