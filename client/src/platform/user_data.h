#pragma once

// The platform's part in keeping the client's data to its user: the sealing of the preference entries' key (DPAPI
// on Windows; none elsewhere, where the owner-only home folder protects the build's key) and the check of the home
// folder's access.

#include <QString>

#include <memory>

namespace korvel::storage {
class KeySealer;
}

namespace korvel::platform {

// Null where the platform cannot seal data for the user alone.
std::unique_ptr<storage::KeySealer> platformKeySealer();

// Logs a warning when an account other than the user, the system and the administrators may open the home folder.
// On Windows its access list (the user profile's, inherited) is read and left as it is; elsewhere AppPath keeps the
// folder owner-only, and nothing is read here.
void checkHomeAccess(const QString& homeDir);

} // namespace korvel::platform
