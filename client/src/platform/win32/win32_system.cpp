/*
 * Answers three separate questions by asking Windows afresh on each call, with no state kept or
 * shared between them. A source that fails gives an empty optional rather than an error. The WLAN
 * handle and buffers are released before the answer is returned.
 */
#include "platform/win32/win32_system.h"

#include <windows.h>
#include <dwmapi.h>
#include <wlanapi.h>

#include <algorithm>

namespace korvel::platform::win32 {

std::optional<int> windowsMajorVersion()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is mapped into every Windows process, so its handle is looked up without loading it
    // and needs no release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) {
        return std::nullopt;
    }
    const auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    // RtlGetVersion reads this size to tell which structure it was given, so it must be set before
    // the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
        return std::nullopt;
    }
    // Windows 11 still reports 10.0; its builds start at 22000.
    if (info.dwMajorVersion == 10 && info.dwBuildNumber >= 22000) {
        // Build 22631 of 10.0 gives 11, while build 19045 falls through and gives 10.
        return 11;
    }
    return static_cast<int>(info.dwMajorVersion);
}

std::optional<std::string> wifiSsid()
{
    DWORD version = 0;
    HANDLE client = nullptr;
    if (WlanOpenHandle(2, nullptr, &version, &client) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::string> ssid;
    WLAN_INTERFACE_INFO_LIST* interfaces = nullptr;
    if (WlanEnumInterfaces(client, nullptr, &interfaces) == ERROR_SUCCESS) {
        // An engaged optional ends the search, even if the name in it has zero length.
        for (DWORD i = 0; i < interfaces->dwNumberOfItems && !ssid; ++i) {
            const WLAN_INTERFACE_INFO& info = interfaces->InterfaceInfo[i];
            if (info.isState != wlan_interface_state_connected) {
                continue;
            }
            DWORD size = 0;
            void* data = nullptr;
            if (WlanQueryInterface(client, &info.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size,
                                   &data, nullptr)
                    == ERROR_SUCCESS
                && data) {
                const auto* connection = static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data);
                const DOT11_SSID& raw = connection->wlanAssociationAttributes.dot11Ssid;
                // The SSID is not null-terminated, so its length field decides; the cap keeps the
                // copy inside the 32-byte array.
                ssid = std::string(reinterpret_cast<const char*>(raw.ucSSID),
                                   std::min<ULONG>(raw.uSSIDLength, DOT11_SSID_MAX_LENGTH));
                WlanFreeMemory(data);
            }
        }
        WlanFreeMemory(interfaces);
    }
    WlanCloseHandle(client, nullptr);
    return ssid;
}

// Red and blue trade places in the registry value: 0xFFD47800 becomes 0x0078D4. The colorization
// fallback already has red highest and only loses its alpha byte.
std::optional<std::uint32_t> accentColor()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\DWM", L"AccentColor", RRF_RT_REG_DWORD, nullptr,
                     &value, &size)
        == ERROR_SUCCESS) {
        // Stored as 0xAABBGGRR.
        return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
    }
    DWORD colorization = 0;
    BOOL opaque = FALSE;
    if (SUCCEEDED(DwmGetColorizationColor(&colorization, &opaque))) {
        return colorization & 0xFFFFFF; // 0xAARRGGBB
    }
    return std::nullopt;
}

} // namespace korvel::platform::win32
