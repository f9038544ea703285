// The service run shared by the Windows service and its Linux stand-in: bind, report running, serve the account
// recorded at install until the shutdown signal, drain, then end the managed core.
#pragma once

#include <string>

namespace korvel::helper {

class ShutdownSignal;

// What the helper executable was built with.
struct HelperBuild {
    unsigned short port;
    std::string expectedCoreSha256;
};

// The states the run reports: on Windows to the service control manager, on Linux through the pid file.
class ServiceStatus {
public:
    virtual ~ServiceStatus() = default;
    // Throws HelperError("report helper service running", ...) when the state cannot be reported.
    virtual void running() = 0;
    virtual void stopPending() noexcept = 0;
};

// Throws HelperError when the server cannot be bound or the running state not reported; ends normally otherwise,
// also when the managed core could not be stopped (that only goes to the output ring).
void runHelperServer(const HelperBuild& build, ServiceStatus& status, ShutdownSignal& shutdown);

} // namespace korvel::helper
