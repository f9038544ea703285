#pragma once

// ConfigService: finds the service's remote configuration, applies, caches and publishes it, and picks the panel
// API host the client talks to. Every source of the built-in list (an HTTP address, or a DNS name whose TXT records
// are read through DNS-over-HTTPS resolvers) is fetched at once and decoded by the payload codec. A source is
// validated when a host its configuration names answers a probe; validated sources beat decoded-only ones, and the
// lowest index wins among equals. Hosts are probed with a cheap public request of the panel kind in force, directly
// and then once through the fallback proxy; the first to answer becomes the current API base and stays validated
// for 300 s. Everything runs on the event loop; every wait runs on the clock given.

#include "async/owned_clock.h"
#include "panel/fallback_proxy.h"
#include "async/flight.h"
#include "panel/http_client.h"
#include "panel/http_environment.h"
#include "panel/oss_config_codec.h"
#include "panel/remote_config_service.h"
#include "models/remote_config.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::storage {
class Preferences;
class SecurePreferences;
} // namespace korvel::storage

namespace korvel::panel {

// Where the configuration comes from and how its payloads are read.
struct ConfigSourceSettings {
    // In rank order: 0 is the most preferred.
    QStringList sources;
    // DNS-over-HTTPS JSON endpoints (".../resolve" for AliDNS, ".../dns-query" for the others).
    QString aliDnsEndpoint;
    QString dnsPodEndpoint;
    QString cloudflareEndpoint;
    OssCipherKey cipher;

    // The build settings.
    static ConfigSourceSettings builtIn();
};

// The lowest validated index, else the lowest decoded-only index, else none.
std::optional<int> preferredOssSourceIndex(const QList<int>& validated, const QList<int>& decodedOnly);

class ConfigService : public QObject, public RemoteConfigService, private HttpInterceptor {
    Q_OBJECT

public:
    static constexpr qint64 kConnectTimeoutMs = 15'000;
    static constexpr qint64 kSendTimeoutMs = 15'000;
    static constexpr qint64 kReceiveTimeoutMs = 20'000;
    static constexpr qint64 kMaxResponseBytes = 5 * 1024 * 1024;
    static constexpr qint64 kDomesticDnsTimeoutMs = 6'000;
    static constexpr qint64 kCloudflareDnsTimeoutMs = 12'000;
    static constexpr qint64 kSourceZeroGraceMs = 4'000;
    static constexpr qint64 kSilentRefreshWaitMs = 15'000;
    static constexpr qint64 kQuickProbeTimeoutMs = 4'000;
    static constexpr qint64 kProbeTimeoutMs = 8'000;
    static constexpr qint64 kValidationFreshMs = 300'000;

    static inline const QString kCachedRemoteConfigKey = QStringLiteral("cached_remote_config");
    static inline const QString kApiUsesTessivRoutesKey = QStringLiteral("api_uses_tessiv_routes");
    // Outcome kinds of the availability check.
    static inline const QString kConfigError = QStringLiteral("CONFIG_ERROR");
    static inline const QString kApiHostError = QStringLiteral("API_HOST_ERROR");
    static inline const QString kUnknownError = QStringLiteral("UNKNOWN_ERROR");

    // None of the references is owned; all must outlive the service.
    ConfigService(storage::SecurePreferences& securePreferences, storage::Preferences& preferences,
                  FallbackProxy& fallbackProxy, const HttpEnvironment& environment,
                  ConfigSourceSettings settings = ConfigSourceSettings::builtIn(), Clock& clock = Clock::system(),
                  QObject* parent = nullptr);
    ~ConfigService() override;

    // Makes a base the panel client's current API base (none clears it); the session code sets it. Without one,
    // only the process-wide current API base changes.
    void setBaseUrlUpdater(std::function<void(const std::optional<QString>&)> update);

    const ConfigSourceSettings& settings() const { return _settings; }
    HttpClient& http() { return *_http; }

    // --- the configuration ---------------------------------------------------------------------------------
    std::optional<RemoteConfig> currentConfig() const override { return _remoteConfig; }
    // Single flight over every source; fails when no source gives a configuration. Unforced, a configuration in
    // force is returned without a fetch.
    QCoro::Task<RemoteConfig> fetchConfig(bool forceRefresh = false);
    // Restores the cached configuration without writing it back or probing hosts; true when one is in force.
    QCoro::Task<bool> loadCachedRemoteConfig();
    // A configuration in force (cached, else fetched), then a forced refresh waited for at most 15 s. Never fails.
    QCoro::Task<> ensureOssConfigLoaded() override;
    // A single-flight forced fetch whose failures are swallowed.
    QCoro::Task<> refreshRemoteConfigSilently();
    QCoro::Task<> loadCachedOssPanelKind();
    // The panel kind as last persisted: true for Tessiv.
    bool cachedApiUsesTessivRoutes() const { return _cachedApiUsesTessivRoutes; }
    // A configuration is in force and it declares the Tessiv panel.
    bool apiUsesTessivRoutes() const { return ossDeclaresTessiv(_remoteConfig); }
    static bool ossDeclaresTessiv(const std::optional<RemoteConfig>& config);

    // The panel's common site configuration (classic shape) and the raw Tessiv site data, as probes and the
    // common-configuration fetch leave them.
    const std::optional<Json>& commConfig() const { return _commConfig; }
    bool commConfigFromTessiv() const { return _commConfigFromTessiv; }
    const std::optional<Json>& tessivSiteData() const { return _tessivSiteData; }
    void cacheCommConfig(const Json& config, bool fromTessiv);
    void cacheTessivSiteData(const Json& siteData);

    // --- host selection ------------------------------------------------------------------------------------
    // Reuses the current host while its validation is fresh (or a quick probe confirms it), else searches every
    // host not excluded; the winner becomes the current API base. Never fails.
    QCoro::Task<std::optional<QString>> findAvailableHost(bool force = false, QStringList excludeUrls = {});
    QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString& failingBase) override;
    // Single flight, whatever the force flag of the running check. Never fails; records availabilityError.
    QCoro::Task<bool> checkAvailability(bool forceRefresh = false) override;
    QCoro::Task<> awaitAvailabilityCheckIfInFlight();
    bool isHostReady() const;
    QCoro::Task<> resetApiUrl() override;

    // "CONFIG_ERROR", "API_HOST_ERROR", "UNKNOWN_ERROR", or none.
    const std::optional<QString>& availabilityError() const { return _availabilityError; }
    const std::optional<QString>& lastHostProbeError() const { return _lastHostProbeError; }

    // --- address forms -------------------------------------------------------------------------------------
    // The text when it has an http or https scheme, else "https://" before it.
    static QString httpsOrigin(const QString& text);
    static bool hostEntryHasPath(const QString& text);
    // An entry with a path unchanged; else its origin with "/api/v1" (classic) or "/v1" (Tessiv).
    static QString apiRootForHostEntry(const QString& entry, const std::optional<RemoteConfig>& config);
    // The form in which bases are compared, stored and handed on.
    static QString canonicalApiBaseUrl(const QString& url, const std::optional<RemoteConfig>& config);
    // The probe address of a root.
    static QString preferredTestUrlForApiRoot(const QString& root, const std::optional<RemoteConfig>& config);
    // The short text of a failed probe.
    static QString dioErrorMessage(const HttpFailure& failure);

signals:
    // A configuration was applied, or cleared by resetApiUrl.
    void remoteConfigChanged();

private:
    struct FetchRun;
    struct HostProbeResult {
        QString apiRoot;
        std::optional<Json> commConfig;
        bool fromTessiv = false;
        std::optional<Json> siteData;
    };
    // An error text or none, and a result or none; both none: skipped or abandoned.
    struct HostCheck {
        std::optional<QString> error;
        std::optional<HostProbeResult> result;
    };
    struct HostSearch;
    struct DnsRace;
    enum class DnsProvider { aliDns, dohPub, cloudflare };
    // What a fetch waits for after starting its sources.
    enum class Until { firstValidatedOrAllEnded, sourceZeroOrAllEnded, allEnded };

    QCoro::Task<> onRequest(RequestOptions& request) override;

    // Sources (config_sources.cpp).
    QCoro::Task<RemoteConfig> fetchConfigImpl(std::shared_ptr<FetchRun> run);
    QCoro::Task<> runSource(std::shared_ptr<FetchRun> run, int index, QString entry);
    void applyIfBetter(FetchRun& run, int index, const RemoteConfig& config, const std::optional<QString>& host);
    QCoro::Task<> waitFor(std::shared_ptr<FetchRun> run, Until until, qint64 limitMs = 0);
    // The reply of a source or resolver request when it has status 200; none for any failure or other status.
    QCoro::Task<std::optional<HttpResponse>> fetchOk(RequestOptions request);
    QCoro::Task<std::optional<RemoteConfig>> fetchFromUrl(QString entry);
    QString cacheBustedOssUrl(const QString& entry) const;
    QCoro::Task<std::optional<RemoteConfig>> fetchFromDnsTxtRecord(QString entry);
    QCoro::Task<std::optional<RemoteConfig>> raceDomesticDnsTxt(QString name);
    QCoro::Task<> runDnsQuery(std::shared_ptr<DnsRace> race, QString name, DnsProvider provider);
    QCoro::Task<std::optional<RemoteConfig>> fetchFromDnsProvider(QString name, DnsProvider provider, qint64 durationMs,
                                                                  qint64 sendDurationMs);
    std::optional<RemoteConfig> processDnsTxtResponse(const Json& answer) const;
    static std::optional<RemoteConfig> readConfig(const Json& map);

    // Applying and caching (config_service.cpp).
    void applyRemoteConfig(const RemoteConfig& config, const std::optional<QString>& availableHostUrl,
                           bool persistCache);
    QCoro::Task<> persistRemoteConfigCache(RemoteConfig config);
    void persistOssPanelKind(const RemoteConfig& config);
    void onRemoteConfigFetchedFromNetwork(const std::optional<RemoteConfig>& previous, const RemoteConfig& config);
    static bool sameOssHostList(const RemoteConfig& a, const RemoteConfig& b);
    static bool hostListContainsCanonical(const RemoteConfig& config, const QString& canonical);
    QCoro::Task<> refreshRemoteConfigSilentlyImpl();
    QCoro::Task<> awaitRemoteConfigRefresh();

    // Hosts (host_selection.cpp).
    void markHostValidated(const QString& base);
    void clearHostValidation();
    bool isHostValidationFresh(const QString& base) const;
    void applyHostProbeResult(const HostProbeResult& result);
    RequestOptions hostProbeRequest(const QString& url, bool quick) const;
    QCoro::Task<HostProbeResult> probeGuestApiRoot(QString root, bool quick);
    QCoro::Task<HostProbeResult> probeTessivApiRoot(QString root, bool quick);
    QCoro::Task<HostProbeResult> probeApiRoot(QString root, RemoteConfig config, bool quick);
    QCoro::Task<HostCheck> probeOnce(QString root, RemoteConfig config);
    QCoro::Task<HostCheck> checkHost(QString entry, RemoteConfig config, quint64 generation);
    QCoro::Task<bool> enableFallbackProxy(QString probeUrl, RemoteConfig config);
    QCoro::Task<std::optional<QString>> firstAvailableHostUrl(RemoteConfig config, QStringList excludeUrls);
    QCoro::Task<> runHostCheck(std::shared_ptr<HostSearch> search, QString entry);
    void handleHostCheck(HostSearch& search, const HostCheck& check);
    QCoro::Task<std::optional<QString>> findAvailableHostImpl(bool force, QStringList excludeUrls);
    QCoro::Task<bool> checkAvailabilityImpl(bool force);
    void updateBaseUrl(const std::optional<QString>& url);

    storage::SecurePreferences& _securePreferences;
    storage::Preferences& _preferences;
    FallbackProxy& _fallbackProxy;
    const HttpEnvironment& _environment;
    ConfigSourceSettings _settings;
    // Every wait of the service and of its HTTP client: a wait still pending when the service goes (its coroutine
    // held by a flight) never times out into it.
    OwnedClock _ownClock;
    Clock& _clock;
    std::unique_ptr<HttpClient> _http;
    std::function<void(const std::optional<QString>&)> _updateBaseUrl;

    std::optional<RemoteConfig> _remoteConfig;
    std::optional<Json> _commConfig;
    bool _commConfigFromTessiv = false;
    std::optional<Json> _tessivSiteData;
    bool _cachedApiUsesTessivRoutes = false;
    std::optional<QString> _availabilityError;
    std::optional<QString> _lastHostProbeError;
    std::optional<QString> _availableHostUrl;
    std::optional<QString> _validatedHostUrl;
    std::optional<qint64> _hostValidatedAtMs; // on the clock
    // Raised by resetApiUrl: searches and probes begun before it give up.
    quint64 _generation = 0;
    // Raised by every fetch and by resetApiUrl: only the newest fetch applies what its sources find.
    quint64 _fetchSerial = 0;
    std::shared_ptr<CancelToken> _cancelToken;

    std::shared_ptr<Flight<RemoteConfig>> _fetchInFlight;
    bool _fetchInFlightForced = false;
    std::shared_ptr<Flight<void>> _silentRefreshInFlight;
    std::shared_ptr<Flight<bool>> _availabilityCheckInFlight;
    std::shared_ptr<Flight<bool>> _fallbackProxyStart;
};

} // namespace korvel::panel
