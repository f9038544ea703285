// The served account, a SID in text form, as the value "ClientAccount" of the service's "Parameters" key, which only
// administrators and the system may change.
#include "service/served_account.h"

#include "common/failure.h"
#include "common/text.h"
#include "server/caller_check.h"

#include <windows.h>

#include <sddl.h>
#include <wtsapi32.h>

#include <vector>

namespace korvel::helper {

namespace {

constexpr wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\KorvelHelperService\\Parameters";
constexpr wchar_t kAccountValue[] = L"ClientAccount";
constexpr DWORD kLongestSid = 256; // characters, far above any SID's text

// One text property of the current session. A failed query and a missing text both give an empty
// string, which the callers treat as no value.
std::wstring sessionText(WTS_INFO_CLASS which)
{
    wchar_t* text = nullptr;
    DWORD size = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, which, &text, &size) || !text)
        return {};
    // Copied, because the buffer belongs to the session API and has to go back through
    // WTSFreeMemory.
    std::wstring value(text);
    WTSFreeMemory(text);
    return value;
}

// The SID of the user signed in to this process's session; none when the session has no user or the name cannot
// be looked up.
std::optional<std::string> sessionUserAccount()
{
    std::wstring name = sessionText(WTSUserName);
    if (name.empty())
        return std::nullopt;
    // Qualified as domain\name, so that an account of the same name elsewhere is not found
    // instead.
    if (const std::wstring domain = sessionText(WTSDomainName); !domain.empty())
        name = domain + L"\\" + name;
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    // With no buffers this call is expected to fail and only fills in the two sizes. Its result is
    // therefore ignored; a SID size still at zero means that the name was not found.
    LookupAccountNameW(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0)
        return std::nullopt;
    std::vector<char> sid(sidSize);
    // The domain name is not used afterwards, but the lookup needs room for it.
    std::wstring domain(domainSize, L'\0');
    // A name can also resolve to a group or a computer, which is not an account to serve.
    if (!LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)
        || use != SidTypeUser)
        return std::nullopt;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid.data(), &text))
        return std::nullopt;
    std::string account = narrow(text);
    LocalFree(text);
    return account;
}

// Lets the system parse the text and keeps only whether that worked; the SID it allocates is freed
// at once.
bool isSidText(const std::string& text)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(widen(text).c_str(), &sid))
        return false;
    LocalFree(sid);
    return true;
}

} // namespace

std::string installingAccount()
{
    if (auto account = sessionUserAccount())
        return *account;
    std::string account = processAccount();
    // An empty account is the failure result here, turned into an exception so that no empty
    // record is written.
    if (account.empty())
        throw HelperError("find the installing user", lastSystemErrorText());
    return account;
}

void recordServedAccount(const std::string& account)
{
    HKEY key = nullptr;
    // Opens the key when it exists and creates it otherwise, so installing again overwrites the
    // earlier value. Only the right to set values is requested.
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::wstring text = widen(account);
        // The size is in bytes and includes the terminating null: a text of 10 characters is
        // stored as 22 bytes.
        status = RegSetValueExW(key, kAccountValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Reports a failure to open the key as well as one to write the value.
    if (status != ERROR_SUCCESS)
        throw HelperError("record helper client account", systemErrorText(static_cast<std::uint32_t>(status)));
}

std::optional<std::string> recordedServedAccount()
{
    // Room for 256 characters, passed as 512 bytes. A longer value makes the read fail and counts
    // as nothing recorded.
    std::wstring text(kLongestSid, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kParametersKey, kAccountValue, RRF_RT_REG_SZ, &type, text.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // The size now holds the bytes read, terminator included: 22 bytes give 11 characters, and 10
    // once the null is removed below. Left in place, the null would become part of the account and
    // break comparisons with a caller's.
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    const std::string account = narrow(text);
    // The value may have been edited by hand, so text that does not parse as a SID counts as no
    // record.
    if (!isSidText(account))
        return std::nullopt;
    return account;
}

} // namespace korvel::helper
