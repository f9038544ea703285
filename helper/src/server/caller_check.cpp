/*
 * Judges a connection by the executables at its caller's end.
 */
#include "server/caller_check.h"

#include <algorithm>

namespace korvel::helper {

bool isInstalledClient(const LoopbackConnection& connection, const std::filesystem::path& client)
{
    const auto executables = callerExecutables(connection);
    // std::all_of is true for an empty list, so finding no process needs its own refusal.
    return !executables.empty() && std::all_of(executables.begin(), executables.end(), [&](const auto& executable) {
        return isSameExecutable(executable, client);
    });
}

} // namespace korvel::helper
