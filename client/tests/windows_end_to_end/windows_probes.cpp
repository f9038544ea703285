/*
 * Each call asks Windows afresh and keeps nothing afterwards: whatever handle or key it opened is
 * closed before it returns, even when the read failed.
 */
#include "windows_probes.h"

#include <windows.h>

#include <array>

namespace korvel::demo {

bool processAlive(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return false;
    }
    DWORD code = 0;
    // An ended process can still be opened while another handle to it exists, so the exit code
    // decides.
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

QString processImage(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return {};
    }
    std::array<wchar_t, 1024> path{};
    // In characters: 1024 going in, the path's length without its terminator coming out.
    DWORD length = static_cast<DWORD>(path.size());
    const bool read = QueryFullProcessImageNameW(process, 0, path.data(), &length);
    CloseHandle(process);
    return read ? QString::fromWCharArray(path.data(), static_cast<int>(length)) : QString();
}

std::optional<RegistryProxy> registryProxy()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegistryProxy proxy;
    DWORD enable = 0;
    DWORD size = sizeof enable;
    // A missing value, or one of another type, leaves the field's default.
    if (RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enable, &size) == ERROR_SUCCESS) {
        proxy.enabled = enable == 1;
    }
    std::array<wchar_t, 1024> server{};
    // In bytes, 1024 * 2 = 2048, and set again because the read above overwrote it.
    size = static_cast<DWORD>(server.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, L"ProxyServer", RRF_RT_REG_SZ, nullptr, server.data(), &size) == ERROR_SUCCESS) {
        // RegGetValueW null-terminates the string, so no length is needed.
        proxy.server = QString::fromWCharArray(server.data());
    }
    RegCloseKey(key);
    return proxy;
}

} // namespace korvel::demo
