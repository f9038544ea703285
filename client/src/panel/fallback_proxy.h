#pragma once

// What the panel client needs of the embedded fallback proxy: the proxy core started with a small global
// configuration on its own port, used as a last resort when the panel cannot be reached directly.

#include "models/remote_config.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvel::panel {

class FallbackProxy {
public:
    virtual ~FallbackProxy() = default;

    // Starts the fallback proxy with the fallback proxies of config (none: the configuration in force), selects
    // one that reaches probeUrl and routes the panel clients through it; true when that worked.
    virtual QCoro::Task<bool> enableFromRemoteConfig(std::optional<QString> probeUrl,
                                                     std::optional<RemoteConfig> config) = 0;
    // Turns the fallback route off: requests no longer go through the fallback proxy.
    virtual void disable() = 0;
    // The proxy of one request of the panel clients: "DIRECT", or "PROXY host:port" (the fallback proxy while
    // it is enabled, else the running core's mixed port).
    virtual QString findProxy(const QUrl& url) const = 0;
};

} // namespace korvel::panel
