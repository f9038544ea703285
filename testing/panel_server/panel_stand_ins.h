#pragma once

// Stand-ins of what the panel client depends on, scripted per test: the application state its HTTP traffic reads,
// the remote configuration service, and the embedded fallback proxy.

#include "async/clock.h"
#include "panel/api_service.h"
#include "panel/fallback_proxy.h"
#include "panel/http_environment.h"
#include "async/completion.h"
#include "panel/remote_config_service.h"

#include <QStringList>

namespace korvel::standin {

struct StandInEnvironment : panel::HttpEnvironment {
    QString browserUa = QStringLiteral("Korvel-Test/1.0");
    QString coreUa = QStringLiteral("clash-verge/v1.2.3");
    QString version = QStringLiteral("1.2.3");
    std::optional<QString> extraTag;
    bool started = false;
    bool suspended = false;
    int port = 7892;
    bool allowInsecure = false;

    QString browserUserAgent() const override { return browserUa; }
    QString coreUserAgent() const override { return coreUa; }
    QString appVersion() const override { return version; }
    std::optional<QString> extraUserAgentTag() const override { return extraTag; }
    bool isProxyRunStarted() const override { return started; }
    bool isProxyRunSuspended() const override { return suspended; }
    int mixedPort() const override { return port; }
    bool allowInsecureCertificate() const override { return allowInsecure; }
};

// Changes the current API base through the attached panel client, as the real service does. Every call is
// written to calls: "ensure", "reset", "check(force)", "next(<failing base>)".
class StandInConfigService : public panel::RemoteConfigService {
public:
    explicit StandInConfigService(Clock& clock = Clock::system()) : _clock(clock) {}

    void attach(panel::ApiService* api) { _api = api; }

    std::optional<RemoteConfig> config;
    // checkAvailability makes it the current API base and answers true, after checkDelayMs on the clock; none
    // answers false.
    std::optional<QString> availableBase;
    qint64 checkDelayMs = 0;
    // Answers of findNextAvailableHost in order, none once they run out; an answer becomes the current API base.
    QList<std::optional<QString>> nextHosts;
    // While set and not fired, ensureOssConfigLoaded waits for it.
    std::optional<Completer<>> loadGate;
    QStringList calls;

    std::optional<RemoteConfig> currentConfig() const override { return config; }
    QCoro::Task<> ensureOssConfigLoaded() override;
    QCoro::Task<> resetApiUrl() override;
    QCoro::Task<bool> checkAvailability(bool forceRefresh) override;
    QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString& failingBase) override;

    // Account and session: host readiness, the remembered panel kind and the site caches, as plain fields.
    bool hostReady = true;
    bool cachedTessiv = false;
    std::optional<Json> comm;
    bool commFromTessiv = false;
    std::optional<Json> siteData;
    bool isHostReady() const override { return hostReady; }
    bool cachedApiUsesTessivRoutes() const override { return cachedTessiv; }
    const std::optional<Json>& commConfig() const override { return comm; }
    bool commConfigFromTessiv() const override { return commFromTessiv; }
    void cacheCommConfig(const Json& config, bool fromTessiv) override
    {
        comm = config;
        commFromTessiv = fromTessiv;
    }
    const std::optional<Json>& tessivSiteData() const override { return siteData; }
    void cacheTessivSiteData(const Json& data) override { siteData = data; }

private:
    Clock& _clock;
    panel::ApiService* _api = nullptr; // not owned
};

// Enabling answers enableSucceeds (after enableDelayMs on clock, when one is set); once enabled, every panel
// request goes through proxyAddress ("host:port").
class StandInFallbackProxy : public panel::FallbackProxy {
public:
    bool enableSucceeds = false;
    QString proxyAddress;
    bool enabled = false;
    QList<std::optional<QString>> probes;
    Clock* clock = nullptr; // not owned
    qint64 enableDelayMs = 0;
    // Enables running now, and the most that ever ran at once.
    int enablesRunning = 0;
    int maxEnablesRunning = 0;
    int disables = 0;

    QCoro::Task<bool> enableFromRemoteConfig(std::optional<QString> probeUrl,
                                             std::optional<RemoteConfig> config) override;
    void disable() override;
    QString findProxy(const QUrl& url) const override;
};

} // namespace korvel::standin
