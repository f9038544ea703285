#include "platform/win32/win32_shell.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <memory>
#include <vector>

namespace korvel::platform::win32 {
namespace {

// NT SERVICE\TrustedInstaller, which owns the system's own folders.
constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Rights that let a holder replace what the path holds or hand the path to someone else.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | DELETE
                                      | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

class TrustedSids {
public:
    TrustedSids()
    {
        add(WinLocalSystemSid);
        add(WinBuiltinAdministratorsSid);
        PSID sid = nullptr;
        if (ConvertStringSidToSidW(kTrustedInstaller, &sid)) {
            _converted.reset(sid);
        }
    }

    bool contains(PSID sid) const
    {
        if (!sid || !IsValidSid(sid)) {
            return false;
        }
        for (const auto& known : _wellKnown) {
            if (EqualSid(sid, const_cast<BYTE*>(known.data()))) {
                return true;
            }
        }
        return _converted && EqualSid(sid, _converted.get());
    }

private:
    void add(WELL_KNOWN_SID_TYPE type)
    {
        std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
        DWORD size = static_cast<DWORD>(sid.size());
        if (CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
            sid.resize(size);
            _wellKnown.push_back(std::move(sid));
        }
    }

    std::vector<std::vector<BYTE>> _wellKnown;
    std::unique_ptr<void, LocalFreeDeleter> _converted;
};

} // namespace

long long runas(const std::wstring& path, const std::wstring& arguments)
{
    const HINSTANCE result = ShellExecuteW(nullptr, L"runas", path.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL);
    return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

WriteProtection writeProtection(const std::wstring& path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS) {
        return WriteProtection::unknown;
    }
    const std::unique_ptr<void, LocalFreeDeleter> held(descriptor);
    return writeProtectionOf(descriptor);
}

WriteProtection writeProtectionOf(void* securityDescriptor)
{
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    BOOL daclDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(securityDescriptor, &owner, &ownerDefaulted)
        || !GetSecurityDescriptorDacl(securityDescriptor, &present, &dacl, &daclDefaulted)) {
        return WriteProtection::unknown;
    }
    const TrustedSids trusted;
    // The owner may always rewrite the access list; no access list at all lets everyone in.
    if (!trusted.contains(owner) || !present || !dacl) {
        return WriteProtection::writableByUser;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            return WriteProtection::unknown;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries only passed on to children do not apply to the path itself.
        if (header->AceFlags & INHERIT_ONLY_ACE) {
            continue;
        }
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE
            || header->AceType == SYSTEM_AUDIT_ACE_TYPE) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            // An allowing entry of a form not read here: whom it lets in cannot be told.
            return WriteProtection::writableByUser;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kChangeRights) != 0 && !trusted.contains(sid)) {
            return WriteProtection::writableByUser;
        }
    }
    return WriteProtection::protectedFromUser;
}

} // namespace korvel::platform::win32
