// The configuration service's object, its HTTP client, and applying, caching, restoring and refreshing the
// configuration. Fetching the sources is in config_sources.cpp, host selection in host_selection.cpp.

#include "panel/config_service.h"

#include "util/common_print.h"
#include "panel/panel_texts.h"
#include "panel/quillon_http_overrides.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "enum/panel_enum.h"

#include <korvel/build_settings.h>

#include <algorithm>

namespace korvel::panel {

ConfigSourceSettings ConfigSourceSettings::builtIn()
{
    ConfigSourceSettings settings;
    // A name before :: is looked up only among namespaces and types, so settings:: reaches the
    // build settings despite the local variable of that name.
    for (const char* entry : settings::OssSources) {
        settings.sources << QString::fromUtf8(entry);
    }
    settings.aliDnsEndpoint = QString::fromUtf8(settings::OssDohAliDns);
    settings.dnsPodEndpoint = QString::fromUtf8(settings::OssDohDnsPod);
    settings.cloudflareEndpoint = QString::fromUtf8(settings::OssDohCloudflare);
    settings.cipher = OssCipherKey::builtIn();
    return settings;
}

// Any validated source beats one that was merely decoded, and the lowest index wins within the
// chosen list. Validated {3, 1} with decoded {0} gives 1; two empty lists give none.
std::optional<int> preferredOssSourceIndex(const QList<int>& validated, const QList<int>& decodedOnly)
{
    const QList<int>& used = validated.isEmpty() ? decodedOnly : validated;
    if (used.isEmpty()) {
        return std::nullopt;
    }
    return *std::min_element(used.begin(), used.end());
}

ConfigService::ConfigService(storage::SecurePreferences& securePreferences, storage::Preferences& preferences,
                             FallbackProxy& fallbackProxy, const HttpEnvironment& environment,
                             ConfigSourceSettings settings, Clock& clock, QObject* parent)
    : QObject(parent),
      _securePreferences(securePreferences),
      _preferences(preferences),
      _fallbackProxy(fallbackProxy),
      _environment(environment),
      _settings(std::move(settings)),
      _ownClock(clock),
      _clock(_ownClock),
      _http(QuillonHttpOverrides::createHttpClient(environment, _ownClock)),
      _cancelToken(std::make_shared<CancelToken>())
{
    HttpClientOptions& options = _http->options();
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.sendTimeoutMs = kSendTimeoutMs;
    options.receiveTimeoutMs = kReceiveTimeoutMs;
    options.headers = {{"content-type", kJsonContentType.toLatin1()},
                       {"accept", "application/json"},
                       {"User-Agent", _environment.browserUserAgent().toUtf8()}};
    options.maxResponseBytes = kMaxResponseBytes;
    options.tooLargeText = texts().configDataTooLarge();
    // The overrides' certificate rule stays; the proxy follows the fallback proxy while it is enabled.
    _http->setProxyLookup([this](const QUrl& url) { return _fallbackProxy.findProxy(url); });
    // Makes onRequest run for the requests of this client. Both this registration and the proxy
    // lookup hold a pointer to the service, so the client must not be used after it.
    _http->addInterceptor(this);
}

ConfigService::~ConfigService() = default;

void ConfigService::setBaseUrlUpdater(std::function<void(const std::optional<QString>&)> update)
{
    _updateBaseUrl = std::move(update);
}

QCoro::Task<> ConfigService::onRequest(RequestOptions& request)
{
    // Read again for each request, so a user agent that changes after construction is picked up.
    request.headers.set("User-Agent", _environment.browserUserAgent().toUtf8());
    // Host probes outlive a reset on purpose: they run to their limits and their outcome is ignored.
    if (!extraFlag(request.extra, QStringLiteral("hostProbe")) && !request.cancelToken) {
        // Requests without a token of their own share the service's, so cancelling that one
        // reaches all of them.
        request.cancelToken = _cancelToken;
    }
    co_return;
}

bool ConfigService::ossDeclaresTessiv(const std::optional<RemoteConfig>& config)
{
    return config && panelKindFromOssType(config->ossApiType) == PanelKind::tessiv;
}

void ConfigService::cacheCommConfig(const Json& config, bool fromTessiv)
{
    // The data and its origin are set together, and a changed configuration clears them together.
    _commConfig = config;
    _commConfigFromTessiv = fromTessiv;
}

void ConfigService::cacheTessivSiteData(const Json& siteData) { _tessivSiteData = siteData; }

void ConfigService::applyRemoteConfig(const RemoteConfig& config, const std::optional<QString>& availableHostUrl,
                                      bool persistCache)
{
    // Copied before the overwrite, because the comparison at the end needs the old configuration.
    const std::optional<RemoteConfig> previous = _remoteConfig;
    _remoteConfig = config;
    // Directly connected listeners run here: they find the new configuration, but the panel kind
    // and host are still the former ones.
    emit remoteConfigChanged();
    persistOssPanelKind(config);
    // Without a host the current one is left alone.
    if (availableHostUrl) {
        _availableHostUrl = availableHostUrl;
        markHostValidated(canonicalApiBaseUrl(*availableHostUrl, config));
    }
    // False when the configuration came from the cache: it is then neither written back nor
    // compared, and no host search starts from here.
    if (persistCache) {
        persistRemoteConfigCache(config); // not waited for
        onRemoteConfigFetchedFromNetwork(previous, config);
    }
}

// Takes the configuration by value because the caller does not wait, and its own object may change
// or go before the write ends.
QCoro::Task<> ConfigService::persistRemoteConfigCache(RemoteConfig config)
{
    try {
        co_await _securePreferences.setString(kCachedRemoteConfigKey, dumpJson(config.toOssCacheJson()));
    } catch (...) {
        // The next apply writes it again.
        CommonPrint::logCaught(QStringLiteral("Storing the remote configuration"));
    }
}

void ConfigService::persistOssPanelKind(const RemoteConfig& config)
{
    // Kept in memory and in the preferences, so loadCachedOssPanelKind can restore the kind on a
    // later start before any configuration is loaded.
    _cachedApiUsesTessivRoutes = ossDeclaresTessiv(config);
    _preferences.setBool(kApiUsesTessivRoutesKey, _cachedApiUsesTessivRoutes); // not waited for
}

void ConfigService::onRemoteConfigFetchedFromNetwork(const std::optional<RemoteConfig>& previous,
                                                     const RemoteConfig& config)
{
    // Compares the serialized cache form. Fetching the same configuration again therefore keeps
    // the cached panel data and the chosen host.
    if (previous && dumpJson(previous->toOssCacheJson()) == dumpJson(config.toOssCacheJson())) {
        return;
    }
    // Any difference drops the cached panel data, even when the hosts stay the same.
    _commConfig.reset();
    _commConfigFromTessiv = false;
    _tessivSiteData.reset();
    // With the same hosts and the same panel kind, the host choice is not affected by the change.
    if (previous && sameOssHostList(*previous, config) && ossDeclaresTessiv(previous) == ossDeclaresTessiv(config)) {
        return;
    }
    // The validated host is still listed under the new configuration, so it is kept and no search
    // is needed.
    if (_validatedHostUrl && hostListContainsCanonical(config, *_validatedHostUrl)) {
        _availableHostUrl = _validatedHostUrl;
        return;
    }
    // Reached when the validated host is no longer listed or there was none. The old choice is
    // cleared before the search, so it is not used in the meantime.
    clearHostValidation();
    _availableHostUrl.reset();
    findAvailableHost(true); // not waited for
}

// Order counts, spaces around an entry do not: {"a", "b"} differs from {"b", "a"}, while {" a"}
// equals {"a"}.
bool ConfigService::sameOssHostList(const RemoteConfig& a, const RemoteConfig& b)
{
    if (a.apiHosts.size() != b.apiHosts.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.apiHosts.size(); ++i) {
        if (a.apiHosts[i].trimmed() != b.apiHosts[i].trimmed()) {
            return false;
        }
    }
    return true;
}

// Each entry is brought to its canonical API base before comparing, so different spellings of one
// host match. The second argument must already be canonical, and blank entries are skipped.
bool ConfigService::hostListContainsCanonical(const RemoteConfig& config, const QString& canonical)
{
    return std::any_of(config.apiHosts.begin(), config.apiHosts.end(), [&](const QString& entry) {
        return !entry.trimmed().isEmpty()
               && canonicalApiBaseUrl(apiRootForHostEntry(entry, config), config) == canonical;
    });
}

// True means a configuration is in force, whether it was there before or has just been read. An
// empty store, text that is not a JSON object, or a read or parse error gives false.
QCoro::Task<bool> ConfigService::loadCachedRemoteConfig()
{
    if (_remoteConfig) {
        co_return true;
    }
    try {
        const std::optional<QString> text = co_await _securePreferences.getString(kCachedRemoteConfigKey);
        // A configuration fetched while the store was read is newer than the cached one.
        if (_remoteConfig) {
            co_return true;
        }
        if (!text || text->isEmpty()) {
            co_return false;
        }
        const Json map = parseJson(*text);
        if (!map.is_object()) {
            co_return false;
        }
        // No host is passed, since a stored configuration says nothing about which host answers
        // now.
        applyRemoteConfig(readRecord<RemoteConfig>(map), std::nullopt, false);
        co_return true;
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("loadCachedRemoteConfig failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<> ConfigService::loadCachedOssPanelKind()
{
    const std::optional<bool> stored = co_await _preferences.getBool(kApiUsesTessivRoutesKey);
    // Nothing stored counts as not Tessiv.
    _cachedApiUsesTessivRoutes = stored.value_or(false);
}

// Tries memory, then the cache, then the network. With nothing in hand the fetch is waited for in
// full; with a configuration in hand, even a cached one, only a limited wait for a refresh
// follows.
QCoro::Task<> ConfigService::ensureOssConfigLoaded()
{
    if (!_remoteConfig) {
        co_await loadCachedRemoteConfig();
    }
    // Asked again because the cache may have been empty or unreadable.
    if (!_remoteConfig) {
        try {
            co_await fetchConfig(true);
        } catch (...) {
            // Callers go on without a configuration; the availability check reports it.
            CommonPrint::logCaught(QStringLiteral("Fetching the remote configuration"));
        }
        co_return;
    }
    co_await awaitRemoteConfigRefresh();
}

QCoro::Task<> ConfigService::refreshRemoteConfigSilently()
{
    // Callers arriving during a refresh join it instead of starting another fetch. The local copy
    // keeps the flight alive while it is awaited, even if the member is reset.
    if (const std::shared_ptr<Flight<void>> running = _silentRefreshInFlight) {
        co_await running->join();
        co_return;
    }
    const std::shared_ptr<Flight<void>> flight =
        Flight<void>::startIn(_silentRefreshInFlight, refreshRemoteConfigSilentlyImpl());
    co_await flight->join();
}

// Swallows every failure, so those who joined the flight get no error from the fetch.
QCoro::Task<> ConfigService::refreshRemoteConfigSilentlyImpl()
{
    try {
        co_await fetchConfig(true);
    } catch (...) {
        // The configuration in force stays.
        CommonPrint::logCaught(QStringLiteral("Refreshing the remote configuration"), LogLevel::info);
    }
}

QCoro::Task<> ConfigService::awaitRemoteConfigRefresh()
{
    if (!_silentRefreshInFlight) {
        refreshRemoteConfigSilently(); // records the refresh before its first wait
    }
    // Read again from the member, since the refresh may have been started just above.
    if (const std::shared_ptr<Flight<void>> running = _silentRefreshInFlight) {
        // The wait has a limit, so slow sources hold the caller up for about kSilentRefreshWaitMs
        // at most, after which it goes on with the configuration it has.
        co_await running->waitEnd(_clock, kSilentRefreshWaitMs);
    }
}

} // namespace korvel::panel
