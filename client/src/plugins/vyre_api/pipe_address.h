#pragma once

// The address of the core's pipe, shared by the client's bridge and the stand-in core (no Qt here).
//
// The address is the Windows pipe name \\.\pipe\KorvelCore_ followed by 32 lower-case hexadecimal digits. On
// Windows it is used as it stands. Elsewhere the same text stands for a Unix socket in a folder named after the
// address, which the serving client creates private to its user (0700); every process maps one address to the
// same socket without reading its environment.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::plugins {

inline constexpr std::string_view kCorePipePrefix = "\\\\.\\pipe\\KorvelCore_";
inline constexpr std::size_t kCorePipeIdLength = 32;

// The prefix followed by exactly 32 digits 0-9 and a-f.
inline bool isCorePipeAddress(std::string_view address)
{
    if (address.size() != kCorePipePrefix.size() + kCorePipeIdLength || !address.starts_with(kCorePipePrefix)) {
        return false;
    }
    for (char c : address.substr(kCorePipePrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

inline std::string corePipeAddress(std::string_view id) { return std::string(kCorePipePrefix) + std::string(id); }

#ifndef _WIN32
// "/tmp/KorvelCore_<id>": the private folder that holds the socket; empty for a text that is no core address.
inline std::string corePipeFolder(std::string_view address)
{
    if (!isCorePipeAddress(address)) {
        return {};
    }
    constexpr std::size_t kPipeNamespaceLength = 9; // "\\.\pipe\"
    return "/tmp/" + std::string(address.substr(kPipeNamespaceLength));
}
#endif

// What a process opens or listens on for the address: the pipe name itself on Windows, the socket in the
// address's private folder elsewhere. Empty for a text that is no core address.
inline std::string corePipeEndpoint(std::string_view address)
{
#ifdef _WIN32
    return isCorePipeAddress(address) ? std::string(address) : std::string();
#else
    const std::string folder = corePipeFolder(address);
    return folder.empty() ? folder : folder + "/pipe";
#endif
}

} // namespace korvel::plugins
