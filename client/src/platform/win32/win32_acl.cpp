/*
 * Gathers accounts as raw SID bytes and walks an access list to report whom it lets in. SidSet
 * owns copies of its SIDs, so nothing in it depends on the token or system buffers they came from.
 * The walk hands each allowing entry to a callback, and its result tells whether the list was
 * understood.
 */
#include "platform/win32/win32_acl.h"

#include <sddl.h>

namespace korvel::platform::win32 {

std::vector<BYTE> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    // This call is expected to fail: it only reports the needed size, and a size still zero counts
    // as failure below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!read) {
        return {};
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    // The SID pointer leads into the local token buffer, so the bytes are copied out before that
    // buffer goes.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

void SidSet::addWellKnown(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        sid.resize(size);
        _sids.push_back(std::move(sid));
    }
}

void SidSet::addText(const wchar_t* text)
{
    PSID sid = nullptr;
    if (ConvertStringSidToSidW(text, &sid)) {
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        _sids.emplace_back(bytes, bytes + GetLengthSid(sid));
        LocalFree(sid);
    }
}

void SidSet::add(const std::vector<BYTE>& sid)
{
    if (!sid.empty()) {
        _sids.push_back(sid);
    }
}

bool SidSet::contains(PSID sid) const
{
    if (!sid || !IsValidSid(sid)) {
        return false;
    }
    for (const auto& known : _sids) {
        if (EqualSid(sid, const_cast<BYTE*>(known.data()))) {
            return true;
        }
    }
    return false;
}

AclReading readAllowedEntries(const ACL& dacl, AclScope scope,
                              const std::function<bool(PSID sid, ACCESS_MASK rights)>& visit)
{
    auto* list = const_cast<ACL*>(&dacl);
    for (DWORD i = 0; i < dacl.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) {
            return AclReading::unreadable;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An inherit-only entry grants nothing on the object itself, only on what is created
        // beneath it.
        if (scope == AclScope::object && (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        // Denials are not subtracted, so the rights visited can be more than an account really
        // has, never less.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE
            || header->AceType == SYSTEM_AUDIT_ACE_TYPE) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
            return AclReading::unknownEntry;
        }
        // A callback entry starts with the same mask and SID; the condition behind them is not
        // evaluated.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (!visit(const_cast<DWORD*>(&allowed->SidStart), allowed->Mask)) {
            // A stop asked for by the visitor still ends as complete, since no entry failed to
            // read.
            break;
        }
    }
    return AclReading::complete;
}

} // namespace korvel::platform::win32
