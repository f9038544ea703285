#pragma once

// What the panel client needs of the remote configuration service: the configuration in force, waiting for it,
// and the host search that a failover runs. The configuration service implements it.

#include "models/remote_config.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korvel::panel {

class RemoteConfigService {
public:
    virtual ~RemoteConfigService() = default;

    // The configuration in force; none before one is loaded.
    virtual std::optional<RemoteConfig> currentConfig() const = 0;
    // Completes once a configuration is loaded or loading has given up.
    virtual QCoro::Task<> ensureOssConfigLoaded() = 0;
    // Forgets the current API base (the panel client's base URL becomes empty), the configuration, the host
    // validation and the cached configuration, and turns the fallback proxy off.
    virtual QCoro::Task<> resetApiUrl() = 0;
    // Reads the configuration again (always, when forced) and makes the first API host that answers its probe
    // the current API base; false when none does.
    virtual QCoro::Task<bool> checkAvailability(bool forceRefresh) = 0;
    // Probes the configured hosts except the failing one; the first that answers becomes the current API base
    // and is returned.
    virtual QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString& failingBase) = 0;
};

} // namespace korvel::panel
