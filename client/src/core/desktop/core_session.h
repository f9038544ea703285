#pragma once

// Session ids, the process's pipe name, and the check that the core that connected is the one that was launched.

#include "base/errors.h"
#include "core/desktop/desktop_transport_event.h"

#include <QString>

namespace korvel::core {

// 16 bytes of the secure random generator as 32 lower-case hexadecimal digits.
QString createCoreSessionId();

// \\.\pipe\KorvelCore_ and a session id drawn once per process; every transport of the process serves it.
const QString& windowsPipeName();

// The connecting process is not the one the launcher reported.
class PeerPidMismatch : public StateError {
public:
    static constexpr const char* code = "peer_pid_mismatch";
    using StateError::StateError;
};

// Throws PeerPidMismatch "Expected Core PID <expected>, connected <pid or null>" unless the connection carries
// exactly the expected process id.
void requireCorePeer(const TransportConnected& connection, qint64 expectedPid);

} // namespace korvel::core
