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

    // Account and session: what sign-in, the subscribe session and the sign-in screens' site flags read. The
    // defaults suit a service without host checks or caches.
    // Completes when no availability check runs (at once when none does).
    virtual QCoro::Task<> awaitAvailabilityCheckIfInFlight() { co_return; }
    // The current API base was validated recently.
    virtual bool isHostReady() const { return true; }
    // Restores the panel kind remembered with the last configuration.
    virtual QCoro::Task<> loadCachedOssPanelKind() { co_return; }
    // The remembered panel kind: true for Tessiv.
    virtual bool cachedApiUsesTessivRoutes() const { return false; }
    // The common configuration of the sign-in screens (classic shape) and whether it came from a Tessiv panel.
    virtual const std::optional<Json>& commConfig() const { return kNoJson; }
    virtual bool commConfigFromTessiv() const { return false; }
    virtual void cacheCommConfig(const Json& config, bool fromTessiv) {}
    // The raw Tessiv site data ("data" of "common/site/config").
    virtual const std::optional<Json>& tessivSiteData() const { return kNoJson; }
    virtual void cacheTessivSiteData(const Json& siteData) {}

private:
    static inline const std::optional<Json> kNoJson;
};

} // namespace korvel::panel
