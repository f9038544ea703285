/*
 * Wraps the Win32 calls for port owners, service state and process images into functions that
 * return standard C++ values. Failures are not thrown: they come back as an empty list, no value,
 * an empty string or false. Each function closes the handles it opened before it returns, so
 * callers own nothing.
 */
#include "core/desktop/win32_helper_probe.h"

#ifdef _WIN32

#include <algorithm>
#include <cwctype>
#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

namespace korvel::core::win32 {

std::vector<std::uint32_t> loopbackListenerPids(std::uint16_t port)
{
    std::vector<std::uint32_t> pids;
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table can grow between the size query and the read.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        // The first pass has size 0 and passes null, which only makes the call report the size
        // needed. That leaves three passes for reading the table.
        buffer.resize(size);
        result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET,
                                     TCP_TABLE_OWNER_PID_LISTENER, 0);
    }
    // Also reached when the table outgrew the buffer on every pass; the port then appears to have
    // no listener.
    if (result != NO_ERROR) {
        return pids;
    }
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    // The table keeps addresses in network order, so the constants are converted once instead of
    // each row.
    const DWORD loopback = htonl(INADDR_LOOPBACK);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        const bool reachable = row.dwLocalAddr == loopback || row.dwLocalAddr == htonl(INADDR_ANY);
        // The port sits in network order in the low 16 bits: on a little-endian machine 8080
        // (0x1F90) is stored as 0x901F. A process with several matching sockets is added once.
        if (reachable && ntohs(static_cast<u_short>(row.dwLocalPort)) == port
            && std::find(pids.begin(), pids.end(), row.dwOwningPid) == pids.end()) {
            pids.push_back(row.dwOwningPid);
        }
    }
    return pids;
}

std::optional<std::uint32_t> runningServicePid(const std::wstring& serviceName)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> pid;
    if (SC_HANDLE service = OpenServiceW(manager, serviceName.c_str(), SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                 &needed)
            && status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId != 0) {
            pid = status.dwProcessId;
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return pid;
}

std::wstring processImagePath(std::uint32_t pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return {};
    }
    // 32768 characters cover the longest extended-length path. On success the call sets length to
    // the characters written without the terminating zero, and the string is cut to that.
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &length);
    CloseHandle(process);
    path.resize(ok ? length : 0);
    return path;
}

bool terminateProcess(std::uint32_t pid)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) {
        return false;
    }
    const bool ok = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return ok;
}

bool sameWindowsPath(const std::wstring& a, const std::wstring& b)
{
    // Folding maps one character to one character, so strings of different length can be rejected
    // first. "C:/A.exe" equals "c:\a.exe", but relative parts or short names are not resolved.
    const auto fold = [](wchar_t c) { return c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c)); };
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

} // namespace korvel::core::win32

#endif
