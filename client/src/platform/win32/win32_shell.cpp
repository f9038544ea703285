#include "platform/win32/win32_shell.h"

#include "platform/win32/win32_acl.h"

#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

#include <memory>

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

// SYSTEM, the administrators and TrustedInstaller.
SidSet trustedSids()
{
    SidSet trusted;
    trusted.addWellKnown(WinLocalSystemSid);
    trusted.addWellKnown(WinBuiltinAdministratorsSid);
    trusted.addText(kTrustedInstaller);
    return trusted;
}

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
    const SidSet trusted = trustedSids();
    // The owner may always rewrite the access list; no access list at all lets everyone in.
    if (!trusted.contains(owner) || !present || !dacl) {
        return WriteProtection::writableByUser;
    }
    bool changeable = false;
    // Entries only passed on to children do not apply to the path itself.
    const AclReading reading = readAllowedEntries(*dacl, AclScope::object, [&](PSID sid, ACCESS_MASK rights) {
        changeable = (rights & kChangeRights) != 0 && !trusted.contains(sid);
        return !changeable;
    });
    if (reading == AclReading::unreadable) {
        return WriteProtection::unknown;
    }
    return reading == AclReading::unknownEntry || changeable ? WriteProtection::writableByUser
                                                             : WriteProtection::protectedFromUser;
}

} // namespace korvel::platform::win32
