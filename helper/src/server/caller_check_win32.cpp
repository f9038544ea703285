// The caller's process from the TCP table (GetExtendedTcpTable with owning process ids), its account from the
// process's token.
#include "server/caller_check.h"

#include "common/text.h"

#include <winsock2.h>
#include <windows.h>

#include <iphlpapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

using Ends = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>;

// The owners of the loopback connections, by both ends (caller's first, host order); none when the table cannot be
// read.
std::optional<std::map<Ends, DWORD>> connectionOwners()
{
    std::vector<char> storage(16 * 1024);
    for (int attempt = 0; attempt < 5; ++attempt) {
        DWORD size = static_cast<DWORD>(storage.size());
        const DWORD result =
            GetExtendedTcpTable(storage.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            storage.resize(size + 4096); // the table may grow between the two calls
            continue;
        }
        if (result != NO_ERROR)
            return std::nullopt;
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(storage.data());
        std::map<Ends, DWORD> owners;
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            // Addresses and ports are in network order; a port fills the low 16 bits.
            owners.emplace(Ends{ntohl(row.dwLocalAddr), ntohs(static_cast<u_short>(row.dwLocalPort)),
                                ntohl(row.dwRemoteAddr), ntohs(static_cast<u_short>(row.dwRemotePort))},
                           row.dwOwningPid);
        }
        return owners;
    }
    return std::nullopt;
}

// Reading the whole table costs as much as the connections in it. Under a flood of connections, one read serves
// every lookup that asked before it began: a connection accepted before then is in it. Reads are counted rather than
// timed, since the clock may not tell apart two moments a few milliseconds apart.
class OwnerTable {
public:
    std::optional<DWORD> owner(const LoopbackConnection& connection)
    {
        const std::uint64_t askedAfter = _begun.load();
        const std::lock_guard lock(_mutex);
        if (!_owners || _read <= askedAfter) {
            _read = ++_begun;
            _owners = connectionOwners();
        }
        if (!_owners)
            return std::nullopt;
        const auto found = _owners->find(
            Ends{connection.callerAddress, connection.callerPort, connection.helperAddress, connection.helperPort});
        if (found == _owners->end())
            return std::nullopt;
        return found->second;
    }

private:
    std::mutex _mutex;
    std::atomic<std::uint64_t> _begun{0}; // reads begun
    std::uint64_t _read = 0;              // the number of the read that gave _owners
    std::optional<std::map<Ends, DWORD>> _owners;
};

std::optional<DWORD> callerProcessId(const LoopbackConnection& connection)
{
    static OwnerTable table;
    return table.owner(connection);
}

class Handle {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    ~Handle()
    {
        if (_handle)
            CloseHandle(_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

// The SID of the token's user as text; none when it cannot be read.
std::optional<std::string> tokenAccount(HANDLE process)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return std::nullopt;
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<char> storage(size);
    if (!GetTokenInformation(token.get(), TokenUser, storage.data(), size, &size))
        return std::nullopt;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(storage.data())->User.Sid, &text))
        return std::nullopt;
    std::string account = narrow(text);
    LocalFree(text);
    return account;
}

std::optional<fs::path> processImage(HANDLE process)
{
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return std::nullopt;
    buffer.resize(size);
    return fs::path(buffer);
}

} // namespace

std::optional<std::string> callerAccount(const LoopbackConnection& connection)
{
    const auto pid = callerProcessId(connection);
    if (!pid)
        return std::nullopt;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process.get())
        return std::nullopt;
    return tokenAccount(process.get());
}

std::string processAccount() { return tokenAccount(GetCurrentProcess()).value_or(std::string()); }

std::vector<fs::path> callerExecutables(const LoopbackConnection& connection)
{
    std::vector<fs::path> executables;
    if (const auto pid = callerProcessId(connection)) {
        const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
        // An empty path: held by a process we may not inspect.
        executables.push_back(process.get() ? processImage(process.get()).value_or(fs::path()) : fs::path());
    }
    return executables;
}

bool isHeldByProcess(const LoopbackConnection& connection, std::uint32_t pid)
{
    return callerProcessId(connection) == pid;
}

// Windows paths compare without regard to letter case or the kind of separator.
bool isSameExecutable(const fs::path& running, const fs::path& client)
{
    std::wstring left = running.native();
    std::wstring right = client.native();
    for (auto* text : {&left, &right})
        std::replace(text->begin(), text->end(), L'/', L'\\');
    return !left.empty()
           && CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                   static_cast<int>(right.size()), TRUE)
                  == CSTR_EQUAL;
}

} // namespace korvel::helper
