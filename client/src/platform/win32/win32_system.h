#pragma once

// Facts about the machine: the Windows version, the Wi-Fi network it is on, the user's accent colour.

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::platform::win32 {

// The real major version (RtlGetVersion, which no compatibility shim bends); none when it cannot be asked.
std::optional<int> windowsMajorVersion();

// The SSID of the first connected wireless interface, as its bytes (usually UTF-8); none when no interface is
// connected or there is no WLAN service.
std::optional<std::string> wifiSsid();

// The accent colour as 0xRRGGBB: the shell's AccentColor value, else the window colorization colour; none when
// neither can be read.
std::optional<std::uint32_t> accentColor();

} // namespace korvel::platform::win32
