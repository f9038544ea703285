#pragma once

// Reading access lists: the accounts a check trusts, the current user's account, and the allowing entries that
// apply to an object itself with the rights they grant.

#include <windows.h>

#include <functional>
#include <vector>

namespace korvel::platform::win32 {

// The current user's account (a copy of its SID); empty when the process token cannot be read.
std::vector<BYTE> currentUserSid();

// A set of accounts.
class SidSet {
public:
    void addWellKnown(WELL_KNOWN_SID_TYPE type);
    // An account in its text form ("S-1-5-..."); ignored when it does not read.
    void addText(const wchar_t* sid);
    void add(const std::vector<BYTE>& sid);
    bool contains(PSID sid) const;

private:
    std::vector<std::vector<BYTE>> _sids;
};

enum class AclReading { complete, unreadable, unknownEntry };
// Which entries count: those that apply to the object itself, or also those only passed on to what a folder will
// hold.
enum class AclScope { object, objectAndContent };

// Calls visit with the account and rights of every allowing entry of the list in scope (denying and audit entries
// passed over), until visit answers false. unknownEntry: an allowing entry of a form not read here, whom it lets in
// cannot be told.
AclReading readAllowedEntries(const ACL& dacl, AclScope scope,
                              const std::function<bool(PSID sid, ACCESS_MASK rights)>& visit);

} // namespace korvel::platform::win32
