#include "platform/win32/win32_user_data.h"

#include "platform/win32/win32_acl.h"

#include <windows.h>
#include <aclapi.h>
#include <dpapi.h>

#include <vector>

namespace korvel::platform::win32 {
namespace {

// Binds a sealed blob to this use: another program of the user that unseals blobs without it gets nothing.
constexpr char kEntropy[] = "Korvel preference entries";

DATA_BLOB blobOf(std::string_view bytes)
{
    return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::optional<std::string> takeBlob(BOOL ok, DATA_BLOB& out)
{
    if (!ok) {
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

} // namespace

std::optional<std::string> protectForUser(std::string_view plain)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB entropy = blobOf(std::string_view(kEntropy, sizeof kEntropy - 1));
    DATA_BLOB out{};
    const BOOL ok = CryptProtectData(&in, L"Korvel", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    return takeBlob(ok, out);
}

std::optional<std::string> unprotectForUser(std::string_view sealed)
{
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB entropy = blobOf(std::string_view(kEntropy, sizeof kEntropy - 1));
    DATA_BLOB out{};
    const BOOL ok = CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    return takeBlob(ok, out);
}

std::optional<bool> othersMayAccess(const std::wstring& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::optional<bool> others = othersMayAccessOf(descriptor);
    LocalFree(descriptor);
    return others;
}

std::optional<bool> othersMayAccessOf(void* securityDescriptor)
{
    BOOL present = FALSE;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    const std::vector<BYTE> self = currentUserSid();
    if (self.empty() || !GetSecurityDescriptorDacl(securityDescriptor, &present, &dacl, &defaulted)) {
        return std::nullopt;
    }
    if (!present || !dacl) {
        return true; // no list at all lets everybody in
    }
    SidSet trusted;
    trusted.add(self);
    trusted.addWellKnown(WinLocalSystemSid);
    trusted.addWellKnown(WinBuiltinAdministratorsSid);
    trusted.addWellKnown(WinCreatorOwnerRightsSid);
    // Stands for whoever makes a file in the folder: the user, in the user's folder.
    trusted.addWellKnown(WinCreatorOwnerSid);
    bool others = false;
    // What the folder passes on counts too: the files the client writes there get it.
    const AclReading reading = readAllowedEntries(*dacl, AclScope::objectAndContent, [&](PSID sid, ACCESS_MASK rights) {
        others = rights != 0 && !trusted.contains(sid);
        return !others;
    });
    if (reading == AclReading::unreadable) {
        return std::nullopt;
    }
    return others || reading == AclReading::unknownEntry;
}

} // namespace korvel::platform::win32
