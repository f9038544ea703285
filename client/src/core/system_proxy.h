#pragma once

// The operating system's proxy setting of the current user, as the client sets and clears it. On Windows the
// per-user proxy options (the implementation lives with the platform's proxy channel); elsewhere a stand-in
// that records the setting in a state file. Only NetworkCleanup calls it.

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace korvel::core {

class SystemProxy {
public:
    static constexpr int kMaxPort = 65535;

    virtual ~SystemProxy() = default;

    // Points the system proxy at the loopback address and port with the bypass list; true when that took effect.
    // A port outside 1..65535 gives false without touching the setting.
    virtual QCoro::Task<bool> startProxy(int port, QStringList bypassDomain) = 0;
    // Switches the system proxy off; true when that took effect.
    virtual QCoro::Task<bool> stopProxy() = 0;
    // The port when the system proxy is on and points at a loopback address; none otherwise.
    virtual QCoro::Task<std::optional<int>> loopbackPort() = 0;
};

} // namespace korvel::core
