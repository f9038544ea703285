// The caller's process from the TCP table (GetExtendedTcpTable with owning process ids).
#include "server/caller_check.h"

#include <winsock2.h>
#include <windows.h>

#include <iphlpapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace korvel::helper {

namespace {

namespace fs = std::filesystem;

std::optional<DWORD> callerProcessId(const LoopbackConnection& connection)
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
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            // Addresses and ports are in network order; a port fills the low 16 bits.
            if (ntohl(row.dwLocalAddr) == connection.callerAddress
                && ntohs(static_cast<u_short>(row.dwLocalPort)) == connection.callerPort
                && ntohl(row.dwRemoteAddr) == connection.helperAddress
                && ntohs(static_cast<u_short>(row.dwRemotePort)) == connection.helperPort)
                return row.dwOwningPid;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<fs::path> processImage(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    std::wstring buffer(32768, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer.data(), &size);
    CloseHandle(process);
    if (!ok)
        return std::nullopt;
    buffer.resize(size);
    return fs::path(buffer);
}

} // namespace

std::vector<fs::path> callerExecutables(const LoopbackConnection& connection)
{
    std::vector<fs::path> executables;
    if (const auto pid = callerProcessId(connection)) {
        if (auto image = processImage(*pid))
            executables.push_back(std::move(*image));
        else
            executables.emplace_back(); // held by a process we may not inspect
    }
    return executables;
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
