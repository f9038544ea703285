#include "platform/win32/win32_window.h"

#include <windows.h>
#include <dwmapi.h>

namespace korvel::platform::win32 {

namespace {

// Windows 11's attribute and values (dwmapi.h of the Windows 11 SDK); MinGW's dwmapi.h does not have them yet.
constexpr DWORD kWindowCornerPreference = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kCornersSquare = 1;           // DWMWCP_DONOTROUND
constexpr DWORD kCornersRound = 2;            // DWMWCP_ROUND

} // namespace

bool setRoundCorners(void* window, bool round)
{
    const DWORD preference = round ? kCornersRound : kCornersSquare;
    return SUCCEEDED(
        DwmSetWindowAttribute(static_cast<HWND>(window), kWindowCornerPreference, &preference, sizeof preference));
}

} // namespace korvel::platform::win32
