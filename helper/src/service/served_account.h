// The account the helper serves: recorded by "install", read by the service run. On Linux a file beside the
// helper, on Windows a value of the service's registry key; both writable only by whoever may install the helper.
#pragma once

#include <optional>
#include <string>

namespace korvel::helper {

// Per platform:
// The account that asks for the installation, in the form callerAccount() gives. On Linux the user who runs it; on
// Windows the user signed in to the session it runs in (a standard user who elevates with an administrator's
// password is the one served), or the user of its own token where the session has none. Throws HelperError.
std::string installingAccount();
// Throws HelperError("record helper client account", ...).
void recordServedAccount(const std::string& account);
// None when nothing well-formed is recorded: the helper then serves nobody.
std::optional<std::string> recordedServedAccount();

} // namespace korvel::helper
