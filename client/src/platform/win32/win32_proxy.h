#pragma once

// The current user's proxy setting through WinINet's per-connection options (the LAN settings every WinINet and
// WinHTTP program reads), and the registry values WinINet keeps it in.

#include <optional>
#include <string>

namespace korvel::platform::win32 {

struct UserProxy {
    bool enabled = false;
    // "host:port", or the per-protocol form "http=...;https=...".
    std::wstring server;
    // Semicolon-separated; "<local>" stands for plain host names.
    std::wstring bypass;
};

// Sets a manual proxy and tells running programs; false when WinINet refused.
bool setUserProxy(const std::wstring& server, const std::wstring& bypass);
// Back to a direct connection; the last server and bypass list stay, as the system's own switch keeps them.
bool clearUserProxy();
// As WinINet reports it; none when it cannot be asked.
std::optional<UserProxy> readUserProxy();
// As HKCU\...\Internet Settings holds it (ProxyEnable, ProxyServer, ProxyOverride).
std::optional<UserProxy> readUserProxyRegistry();

// The loopback port a proxy server text points at ("127.0.0.1:7890", "localhost:7890", "[::1]:7890", or the
// http= entry of a per-protocol text); none otherwise.
std::optional<int> loopbackPort(const std::wstring& server);
// The bypass list in WinINet's form: entries joined by ';', "<local>" added once.
std::wstring bypassText(const std::wstring& joinedBySemicolon);

} // namespace korvel::platform::win32
