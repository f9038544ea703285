/*
 * Switches the current user's manual proxy on and off through WinINet, reads it back either from
 * WinINet or straight from the registry, and parses the texts involved. Both setters build an
 * option list and pass it to one function, which applies it and then notifies running programs.
 * The two readers fill the same structure, so their results can be compared. The parsing functions
 * at the end touch no system state.
 */
#include "platform/win32/win32_proxy.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace korvel::platform::win32 {
namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

std::wstring trim(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool applyOptions(INTERNET_PER_CONN_OPTIONW* options, DWORD count)
{
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr; // the LAN settings
    list.dwOptionCount = count;
    list.pOptions = options;
    // The notifications go out only after the change was accepted, and their own results do not
    // affect the return value.
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list)) {
        return false;
    }
    // Running programs read the setting again only when told.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
}

// WinINet allocates the strings it returns and leaves them to the caller, so each is copied and
// then freed here, exactly once. A null pointer becomes an empty text.
std::wstring takeString(wchar_t* text)
{
    std::wstring value = text ? text : L"";
    if (text) {
        GlobalFree(text);
    }
    return value;
}

std::optional<std::wstring> readString(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // The size is in bytes, and one zeroed character is added because registry text may be stored
    // without a terminator: 8 bytes give 5 characters, the last staying zero.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer.data());
}

} // namespace

bool setUserProxy(const std::wstring& server, const std::wstring& bypass)
{
    // The option structure takes non-const pointers, so local copies are passed; they must outlive
    // the applyOptions call.
    std::wstring serverText = server;
    std::wstring bypassList = bypass;
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    // The flags replace the whole earlier set, so automatic detection and a configuration script
    // are switched off too.
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = serverText.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypassList.data();
    return applyOptions(options, 3);
}

bool clearUserProxy()
{
    INTERNET_PER_CONN_OPTIONW option{};
    // Only the flags are sent; options left out of the list keep their stored values.
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    option.Value.dwValue = PROXY_TYPE_DIRECT;
    return applyOptions(&option, 1);
}

std::optional<UserProxy> readUserProxy()
{
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.dwOptionCount = 3;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return std::nullopt;
    }
    UserProxy proxy;
    proxy.enabled = (options[0].Value.dwValue & PROXY_TYPE_PROXY) != 0;
    proxy.server = takeString(options[1].Value.pszValue);
    proxy.bypass = takeString(options[2].Value.pszValue);
    return proxy;
}

// Only a key that cannot be opened gives none. A missing value, or one of another type, leaves its
// field at the default: disabled or empty.
std::optional<UserProxy> readUserProxyRegistry()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    UserProxy proxy;
    DWORD enable = 0;
    DWORD size = sizeof enable;
    DWORD type = 0;
    if (RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&enable), &size) == ERROR_SUCCESS
        && type == REG_DWORD) {
        proxy.enabled = enable != 0;
    }
    proxy.server = readString(key, L"ProxyServer").value_or(L"");
    proxy.bypass = readString(key, L"ProxyOverride").value_or(L"");
    RegCloseKey(key);
    return proxy;
}

std::optional<int> loopbackPort(const std::wstring& server)
{
    std::wstring text = trim(server);
    // Per-protocol form: the http= entry is the one browsers use for plain requests.
    if (text.find(L'=') != std::wstring::npos) {
        std::wstring found;
        size_t start = 0;
        // Without a further semicolon, end is clamped to the text's size, so start becomes size +
        // 1 and the loop ends after the last entry.
        while (start <= text.size()) {
            const size_t end = std::min(text.find(L';', start), text.size());
            const std::wstring entry = trim(text.substr(start, end - start));
            // An rfind at position 0 is a prefix test. "https=" does not match, since its fifth
            // character is not '='; of several http= entries the last wins, and with none the text
            // ends up empty and is refused below.
            if (lower(entry).rfind(L"http=", 0) == 0) {
                found = entry.substr(5);
            }
            start = end + 1;
        }
        text = trim(found);
    }
    const std::wstring prefix = L"http://";
    if (lower(text).rfind(prefix, 0) == 0) {
        text = text.substr(prefix.size());
    }
    const size_t colon = text.rfind(L':');
    if (colon == std::wstring::npos || colon + 1 >= text.size() || colon + 6 < text.size()) {
        return std::nullopt;
    }
    std::wstring host = lower(text.substr(0, colon));
    // IPv6 hosts come in brackets, so "[::1]" is compared as "::1"; searching for the last colon
    // kept the address whole.
    if (host.size() >= 2 && host.front() == L'[' && host.back() == L']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host != L"127.0.0.1" && host != L"localhost" && host != L"::1") {
        return std::nullopt;
    }
    int port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return std::nullopt;
        }
        port = port * 10 + (text[i] - L'0');
    }
    // Five digits can reach 99999, so the range still needs checking.
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Rebuilds the list with trimmed, non-empty entries in their order. " a ;;b" becomes
// "a;b;<local>", an empty text becomes "<local>", and "<LOCAL>" counts as present and keeps its
// case.
std::wstring bypassText(const std::wstring& joinedBySemicolon)
{
    std::wstring result;
    bool local = false;
    size_t start = 0;
    while (start <= joinedBySemicolon.size()) {
        const size_t end = std::min(joinedBySemicolon.find(L';', start), joinedBySemicolon.size());
        const std::wstring entry = trim(joinedBySemicolon.substr(start, end - start));
        // Advancing before the empty check matters: the continue would otherwise repeat the same
        // entry forever.
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        local = local || lower(entry) == L"<local>";
        result += (result.empty() ? L"" : L";") + entry;
    }
    if (!local) {
        result += (result.empty() ? L"" : L";") + std::wstring(L"<local>");
    }
    return result;
}

} // namespace korvel::platform::win32
