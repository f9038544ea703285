// Host probing and selection of the configuration service: address forms, probes of one host (directly, then once
// through the fallback proxy), the search that takes the first host to answer, reuse of a validated host, the
// availability check and the reset.

#include "models/constants.h"
#include "panel/config_service.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_adapters.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "profile/tasks.h"
#include "util/common_print.h"

#include <QSet>

namespace korvel::panel {
namespace {

// Key in a request's extra map; hostProbeRequest sets it to true, so code that sees the request
// can tell a probe from ordinary panel traffic.
const QString kHostProbe = QStringLiteral("hostProbe");

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

} // namespace

// One search over the hosts of a configuration: the first probe with a result decides it.
struct ConfigService::HostSearch {
    // The search keeps its own copy, because _remoteConfig can be replaced or reset while probes
    // are still running.
    RemoteConfig config;
    // Value of _generation when the search began. A different current value means resetApiUrl ran
    // since, and no outcome of this search may be stored.
    quint64 generation = 0;
    int candidates = 0;
    // Counts each check handled before the decision, including those that bring neither a result
    // nor an error. Reaching candidates without a winner means that no host answered.
    int outcomes = 0;
    QStringList errors;
    std::optional<QString> winner;
    // Completed once, by the first result, by a reset or by the last failure; the waiting
    // firstAvailableHostUrl then reads winner.
    Completer<> decided;
};

// --- address forms -------------------------------------------------------------------------------------------

QString ConfigService::httpsOrigin(const QString& text)
{
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"))) {
        return text;
    }
    return QStringLiteral("https://") + text;
}

bool ConfigService::hostEntryHasPath(const QString& text)
{
    if (text.startsWith(QStringLiteral("https://"))) {
        return text.indexOf(u'/', 8) >= 0;
    }
    if (text.startsWith(QStringLiteral("http://"))) {
        return text.indexOf(u'/', 7) >= 0;
    }
    return text.contains(u'/');
}

QString ConfigService::apiRootForHostEntry(const QString& entry, const std::optional<RemoteConfig>& config)
{
    const QString trimmed = withoutTrailingSlashes(entry.trimmed());
    if (hostEntryHasPath(trimmed)) {
        return trimmed;
    }
    if (ossDeclaresTessiv(config)) {
        return TessivAdapters::tessivApiRootForOrigin(httpsOrigin(trimmed));
    }
    return httpsOrigin(trimmed) + QStringLiteral("/api/v1");
}

// The form in which base addresses are compared and stored here. Exclusion and the freshness check
// are plain string comparisons, so an address that skips this step can fail to match the same
// host.
QString ConfigService::canonicalApiBaseUrl(const QString& url, const std::optional<RemoteConfig>& config)
{
    const QString trimmed = withoutTrailingSlashes(url.trimmed());
    return ossDeclaresTessiv(config) ? TessivAdapters::normalizeTessivApiBase(trimmed) : trimmed;
}

// Gives the same endpoint that the matching probe requests. The fallback proxy is therefore chosen
// by its ability to reach what the second probe in checkHost will ask for.
QString ConfigService::preferredTestUrlForApiRoot(const QString& root, const std::optional<RemoteConfig>& config)
{
    if (ossDeclaresTessiv(config)) {
        return TessivAdapters::siteConfigUrl(root);
    }
    return withoutTrailingSlashes(root) + QStringLiteral("/guest/comm/config");
}

// Picks the most telling text available: a fixed text for timeouts, cancellation and connection
// errors, the status for an answered request, then the underlying cause, then the failure's own
// message. The name of the kind is the last resort when that message is empty.
QString ConfigService::dioErrorMessage(const HttpFailure& failure)
{
    const QString kindName = enumName(failure.kind());
    const QString& message = failure.ownMessage();
    switch (failure.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
        return texts().hostProbeTimedOut();
    case HttpFailureKind::cancel:
        return texts().hostProbeCancelled();
    case HttpFailureKind::connectionError:
        return texts().hostProbeUnreachable();
    case HttpFailureKind::badResponse: {
        if (failure.response()) {
            return QStringLiteral("HTTP ") + QString::number(failure.response()->statusCode);
        }
        QString cause;
        // The error is a variant; only its text and socket forms carry a readable cause. With any
        // other content the cause stays empty and the general fallback below applies.
        if (const auto* text = std::get_if<QString>(&failure.error())) {
            cause = *text;
        } else if (const auto* socket = std::get_if<SocketFailure>(&failure.error())) {
            cause = socket->description;
        }
        if (!cause.isEmpty()) {
            return cause;
        }
        break;
    }
    case HttpFailureKind::badCertificate:
    case HttpFailureKind::unknown:
        break;
    }
    return message.isEmpty() ? kindName : message;
}

// --- validation bookkeeping ----------------------------------------------------------------------------------

void ConfigService::markHostValidated(const QString& base)
{
    // Time and address are set together, since isHostValidationFresh needs both. base has to be in
    // canonical form already, because it is later compared character by character.
    _hostValidatedAtMs = _clock.nowMs();
    _validatedHostUrl = base;
    _availableHostUrl = base;
}

// Leaves _availableHostUrl in place. Callers that also want to forget the host as a candidate for
// reuse reset that field themselves.
void ConfigService::clearHostValidation()
{
    _hostValidatedAtMs.reset();
    _validatedHostUrl.reset();
}

// The validation counts for exactly this address and only while it is younger than
// kValidationFreshMs; at exactly that age a new probe is due.
bool ConfigService::isHostValidationFresh(const QString& base) const
{
    return _hostValidatedAtMs && _validatedHostUrl && *_validatedHostUrl == base
           && _clock.nowMs() - *_hostValidatedAtMs < kValidationFreshMs;
}

// A probe can succeed without a site configuration. The values of an earlier probe then stay, and
// the Tessiv flag changes only together with the configuration it describes.
void ConfigService::applyHostProbeResult(const HostProbeResult& result)
{
    if (result.commConfig) {
        _commConfig = result.commConfig;
        _commConfigFromTessiv = result.fromTessiv;
    }
    if (result.siteData) {
        _tessivSiteData = result.siteData;
    }
}

// A registered callback replaces the direct assignment, so it is then responsible for putting the
// address into force.
void ConfigService::updateBaseUrl(const std::optional<QString>& url)
{
    if (_updateBaseUrl) {
        _updateBaseUrl(url);
    } else {
        setCurrentApiBaseUrl(url);
    }
}

// --- probes --------------------------------------------------------------------------------------------------

RequestOptions ConfigService::hostProbeRequest(const QString& url, bool quick) const
{
    RequestOptions request;
    request.path = url;
    request.extra.insert(kHostProbe, true);
    request.responseType = ResponseType::json;
    // Any status is accepted at this level, so the probe functions receive the response and test
    // for 200 themselves.
    request.acceptance = StatusAcceptance::any;
    // One limit serves both sending and receiving. The connect timeout is not set here and comes
    // from the client's defaults when the request is composed.
    request.sendTimeoutMs = quick ? kQuickProbeTimeoutMs : kProbeTimeoutMs;
    request.receiveTimeoutMs = request.sendTimeoutMs;
    return request;
}

// The root is taken by value because the coroutine goes on after its caller's temporaries may be
// gone. Failures leave as HttpFailure, which probeOnce turns into text.
QCoro::Task<ConfigService::HostProbeResult> ConfigService::probeGuestApiRoot(QString root, bool quick)
{
    const QString apiRoot = withoutTrailingSlashes(root);
    const RequestOptions request = hostProbeRequest(apiRoot + QStringLiteral("/guest/comm/config"), quick);
    const HttpResponse response = co_await _http->fetch(request);
    if (response.statusCode != 200) {
        throw HttpFailure(HttpFailureKind::badResponse, response.request,
                          QStringLiteral("HTTP ") + QString::number(response.statusCode), {}, response);
    }
    HostProbeResult result{apiRoot, std::nullopt, false, std::nullopt};
    // Any answer with 200 qualifies; only a map under "data" is taken as the site configuration.
    if (response.data.is_object()) {
        if (const auto data = response.data.find("data"); data != response.data.end() && data->is_object()) {
            result.commConfig = profile::normalizeStringKeyMap(*data);
        }
    }
    co_return result;
}

// Stricter than the guest probe: a 200 whose body has no usable envelope is a failure, so an
// unrelated page answering at that address does not pass as a Tessiv host.
QCoro::Task<ConfigService::HostProbeResult> ConfigService::probeTessivApiRoot(QString root, bool quick)
{
    const RequestOptions request = hostProbeRequest(TessivAdapters::siteConfigUrl(root), quick);
    const HttpResponse response = co_await _http->fetch(request);
    const Json& body = response.data;
    if (response.statusCode != 200) {
        throw HttpFailure(HttpFailureKind::badResponse, response.request,
                          QStringLiteral("HTTP ") + QString::number(response.statusCode), {}, response);
    }
    const std::optional<Json> siteData = TessivAdapters::mapFromEnvelope(body);
    if (!siteData) {
        throw HttpFailure(HttpFailureKind::badResponse, response.request, QStringLiteral("site/config invalid"), {},
                          response);
    }
    // Keeps both forms of the answer: the converted one for readers of the common configuration,
    // and the site data as received.
    HostProbeResult result{withoutTrailingSlashes(root), TessivAdapters::siteConfigDataToLegacyCommConfig(*siteData),
                           true, siteData};
    co_return result;
}

QCoro::Task<ConfigService::HostProbeResult> ConfigService::probeApiRoot(QString root, RemoteConfig config, bool quick)
{
    if (ossDeclaresTessiv(config)) {
        co_return co_await probeTessivApiRoot(root, quick);
    }
    co_return co_await probeGuestApiRoot(root, quick);
}

// Turns a failed probe into a HostCheck with an error text, so checkHost can try the fallback
// proxy without handling exceptions. After a normal return exactly one of result and error is set.
QCoro::Task<ConfigService::HostCheck> ConfigService::probeOnce(QString root, RemoteConfig config)
{
    HostCheck check;
    try {
        check.result = co_await probeApiRoot(root, config, false);
    } catch (const HttpFailure& failure) {
        check.error = dioErrorMessage(failure);
    } catch (const std::exception& e) {
        check.error = QString::fromUtf8(e.what());
    }
    co_return check;
}

QCoro::Task<ConfigService::HostCheck> ConfigService::checkHost(QString entry, RemoteConfig config, quint64 generation)
{
    // An empty HostCheck, with neither result nor error, still counts as an outcome in
    // handleHostCheck but adds no error text.
    if (entry.trimmed().isEmpty() || generation != _generation) {
        co_return HostCheck{};
    }
    const QString root = apiRootForHostEntry(entry, config);
    // The direct check is kept, because its error is the one reported when the fallback proxy does
    // not start. Once the proxy is on, the outcome of the second probe replaces it.
    const HostCheck direct = co_await probeOnce(root, config);
    if (direct.result) {
        co_return direct;
    }
    const bool enabled = co_await enableFallbackProxy(preferredTestUrlForApiRoot(root, config), config);
    if (!enabled) {
        co_return direct;
    }
    // Starting the proxy can take long enough for a reset to happen in between; a second probe
    // would then serve a search that no longer counts.
    if (generation != _generation) {
        co_return HostCheck{};
    }
    // The service's client now goes through the fallback proxy.
    co_return co_await probeOnce(root, config);
}

QCoro::Task<bool> ConfigService::enableFallbackProxy(QString probeUrl, RemoteConfig config)
{
    // Without network every probe of every source fails at once: one start at a time, the others wait for it.
    std::shared_ptr<Flight<bool>> flight = _fallbackProxyStart;
    // The first caller's probe address and configuration decide the start; callers that arrive
    // while it runs share its outcome. The slot empties when the run ends, so a later call starts
    // the proxy anew.
    if (!flight) {
        const std::optional<QString> probe = probeUrl;
        const std::optional<RemoteConfig> named = config;
        flight = Flight<bool>::startIn(_fallbackProxyStart, _fallbackProxy.enableFromRemoteConfig(probe, named));
    }
    try {
        const bool enabled = co_await flight->join();
        co_return enabled;
    } catch (...) {
        // A start that failed leaves the fallback route off.
        CommonPrint::logCaught(QStringLiteral("Starting the fallback proxy"));
    }
    co_return false;
}

// --- search --------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ConfigService::firstAvailableHostUrl(RemoteConfig config, QStringList excludeUrls)
{
    if (config.apiHosts.isEmpty()) {
        co_return std::nullopt;
    }
    const auto search = std::make_shared<HostSearch>();
    search->config = config;
    search->generation = _generation;
    QSet<QString> excluded;
    for (const QString& url : excludeUrls) {
        excluded.insert(canonicalApiBaseUrl(url, config));
    }
    QStringList candidates;
    for (const QString& entry : config.apiHosts) {
        if (!entry.trimmed().isEmpty()
            && !excluded.contains(canonicalApiBaseUrl(apiRootForHostEntry(entry, config), config))) {
            candidates << entry;
        }
    }
    // Needed before the wait below: with no check running, nothing would ever complete decided.
    if (candidates.isEmpty()) {
        co_return std::nullopt;
    }
    // Has to be the full number before the first check starts. If it grew along with the loop, a
    // check that failed at once would see one outcome of one candidate and end the search while
    // other hosts remained.
    search->candidates = static_cast<int>(candidates.size());
    // All candidates are probed side by side and the tasks are not awaited. Each holds the shared
    // search, which therefore outlives this function when a slow host answers after the decision.
    for (const QString& entry : candidates) {
        runHostCheck(search, entry); // each ends on its own; outcomes after the decision are ignored
    }
    co_await search->decided.wait(_clock);
    co_return search->winner;
}

QCoro::Task<> ConfigService::runHostCheck(std::shared_ptr<HostSearch> search, QString entry)
{
    HostCheck check;
    try {
        check = co_await checkHost(entry, search->config, search->generation);
    } catch (...) {
        // A failure that checkHost did not translate must still become an outcome; otherwise the
        // count would never reach candidates and the search could wait forever.
        CommonPrint::logCaught(QStringLiteral("Checking a host"), LogLevel::info);
        check = HostCheck{texts().hostProbeFailed(), std::nullopt};
    }
    handleHostCheck(*search, check);
}

void ConfigService::handleHostCheck(HostSearch& search, const HostCheck& check)
{
    // A slower host that also answers must not overwrite the site configuration and validation of
    // the winner.
    if (search.decided.isCompleted()) {
        return;
    }
    // After a reset the waiter is released without a winner, and nothing from the old
    // configuration is stored.
    if (search.generation != _generation) {
        search.decided.complete();
        return;
    }
    if (check.error) {
        search.errors << *check.error;
    }
    ++search.outcomes;
    // The result is stored and winner set before decided completes, since the waiter may resume
    // right there and read them.
    if (check.result) {
        applyHostProbeResult(*check.result);
        const QString winner = canonicalApiBaseUrl(check.result->apiRoot, search.config);
        markHostValidated(winner);
        search.winner = winner;
        search.decided.complete();
        return;
    }
    // A failure decides nothing while other checks are still out; the search ends without a winner
    // only on the last one.
    if (search.outcomes < search.candidates) {
        return;
    }
    // A single error is shown as it is. Several become one summary with the number of candidates
    // and the latest error: three hosts with two error texts give 3 and the second text. With no
    // error text the previous _lastHostProbeError stays.
    if (search.errors.size() == 1) {
        _lastHostProbeError = search.errors.front();
    } else if (search.errors.size() > 1) {
        _lastHostProbeError = texts().hostProbeAllFailed(search.candidates, search.errors.back());
    }
    search.decided.complete();
}

QCoro::Task<std::optional<QString>> ConfigService::findAvailableHost(bool force, QStringList excludeUrls)
{
    try {
        co_return co_await findAvailableHostImpl(force, excludeUrls);
    } catch (...) {
        // No host, as when none answers.
        CommonPrint::logCaught(QStringLiteral("Finding an available host"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ConfigService::findAvailableHostImpl(bool force, QStringList excludeUrls)
{
    // The stored configuration is tried before the network, so a start with a cached copy does not
    // have to wait for a fetch here.
    if (!_remoteConfig) {
        co_await loadCachedRemoteConfig();
    }
    if (!_remoteConfig) {
        co_await fetchConfig(false);
    }
    if (!_remoteConfig || _remoteConfig->apiHosts.isEmpty()) {
        co_return std::nullopt;
    }
    // A copy, because the awaits below give other code the chance to replace or reset
    // _remoteConfig.
    const RemoteConfig config = *_remoteConfig;
    QStringList excluded;
    for (const QString& url : excludeUrls) {
        excluded << canonicalApiBaseUrl(url, config);
    }
    // The last host found available comes first, else the base address in use. Either is only a
    // candidate until it is fresh or answers a probe.
    std::optional<QString> reuse = _availableHostUrl;
    if (!reuse) {
        if (const std::optional<QString> base = currentApiBaseUrl(); base && !base->trimmed().isEmpty()) {
            reuse = base;
        }
    }
    if (!force && reuse) {
        const QString candidate = canonicalApiBaseUrl(*reuse, config);
        if (!excluded.contains(candidate)) {
            // A recent validation saves the request altogether; the address is still put into
            // force, as another one may be set.
            if (isHostValidationFresh(candidate)) {
                updateBaseUrl(candidate);
                co_return candidate;
            }
            const quint64 generation = _generation;
            std::optional<HostProbeResult> result;
            try {
                // The quick form has its own, separate time limit, since this probe stands in
                // front of the full search.
                result = co_await probeApiRoot(candidate, config, true);
            } catch (...) {
                CommonPrint::logCaught(QStringLiteral("Probing a host"), LogLevel::info);
                result.reset();
            }
            if (result && generation == _generation) {
                applyHostProbeResult(*result);
                markHostValidated(candidate);
                updateBaseUrl(candidate);
                co_return candidate;
            }
            // A host that did not answer is forgotten and excluded, so that the search below does
            // not spend a full probe on it again.
            if (!result) {
                _availableHostUrl.reset();
                clearHostValidation();
                excluded << candidate;
            }
        }
    }
    const std::optional<QString> winner = co_await firstAvailableHostUrl(config, excluded);
    // Without a winner the base address in force is left unchanged.
    if (winner) {
        updateBaseUrl(winner);
    }
    co_return winner;
}

QCoro::Task<std::optional<QString>> ConfigService::findNextAvailableHost(const QString& failingBase)
{
    if (!_remoteConfig) {
        co_await loadCachedRemoteConfig();
    }
    if (!_remoteConfig) {
        co_return std::nullopt;
    }
    // The failing host is forgotten first, so no other caller takes it as freshly validated during
    // the search. The forced search then skips reuse and leaves the failing address out.
    _availableHostUrl.reset();
    clearHostValidation();
    const QStringList failing{failingBase};
    co_return co_await findAvailableHost(true, failing);
}

// --- availability --------------------------------------------------------------------------------------------

QCoro::Task<bool> ConfigService::checkAvailability(bool forceRefresh)
{
    // Callers that arrive during a check share its outcome; their own forceRefresh has no effect
    // on the running check.
    const std::shared_ptr<Flight<bool>> flight =
        _availabilityCheckInFlight
            ? _availabilityCheckInFlight
            : Flight<bool>::startIn(_availabilityCheckInFlight, checkAvailabilityImpl(forceRefresh));
    const bool available = co_await flight->join();
    co_return available;
}

QCoro::Task<bool> ConfigService::checkAvailabilityImpl(bool force)
{
    if (!_remoteConfig) {
        co_await loadCachedRemoteConfig();
    }
    try {
        // A forced check forgets the known host before it fetches, so that neither an old
        // validation nor an old configuration answers for the new one.
        if (force) {
            _availableHostUrl.reset();
            clearHostValidation();
            co_await fetchConfig(true);
        } else if (!_remoteConfig) {
            co_await fetchConfig(true);
        } else {
            // With a configuration already in force no fetch is started here; the check only waits
            // for a refresh before using it.
            co_await awaitRemoteConfigRefresh();
        }
    } catch (...) {
        // With a configuration in force the check goes on with it.
        CommonPrint::logCaught(QStringLiteral("Fetching the remote configuration"));
    }
    if (!_remoteConfig) {
        _availabilityError = kConfigError;
        co_return false;
    }
    std::optional<QString> host;
    try {
        host = co_await findAvailableHost(force);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Finding an available host"));
        _availabilityError = kUnknownError;
        co_return false;
    }
    if (!host) {
        _availabilityError = kApiHostError;
        co_return false;
    }
    // Success clears both errors. isHostReady reports false as long as _availabilityError is set,
    // even with a validated host.
    _availabilityError.reset();
    _lastHostProbeError.reset();
    co_return true;
}

// Returns at once when no check runs. The local pointer keeps the flight alive after its slot is
// emptied, and a failed check does not throw here.
QCoro::Task<> ConfigService::awaitAvailabilityCheckIfInFlight()
{
    if (const std::shared_ptr<Flight<bool>> running = _availabilityCheckInFlight) {
        co_await running->waitEnd(_clock);
    }
}

bool ConfigService::isHostReady() const
{
    const std::optional<QString> base = currentApiBaseUrl();
    if (!base || base->isEmpty() || _availabilityError) {
        return false;
    }
    // Without a configuration the canonical form of the base cannot be worked out, so only the age
    // of the last validation is tested, not its address.
    if (!_remoteConfig) {
        return _validatedHostUrl && _hostValidatedAtMs && _clock.nowMs() - *_hostValidatedAtMs < kValidationFreshMs;
    }
    return isHostValidationFresh(canonicalApiBaseUrl(*base, _remoteConfig));
}

QCoro::Task<> ConfigService::resetApiUrl()
{
    // Raised before the cancellation below, since work resumed by it must already see that its
    // generation is over.
    ++_generation;
    ++_fetchSerial;
    // Running source and resolver requests fail as cancelled; host probes carry no token and run out.
    const std::shared_ptr<CancelToken> cancelled = std::exchange(_cancelToken, std::make_shared<CancelToken>());
    // The fresh token is in place before the old one is cancelled, so a request started in
    // reaction to the cancellation is not cancelled with it.
    cancelled->cancel();
    updateBaseUrl(std::nullopt);
    _remoteConfig.reset();
    emit remoteConfigChanged();
    _availableHostUrl.reset();
    clearHostValidation();
    _silentRefreshInFlight.reset();
    _securePreferences.remove(kCachedRemoteConfigKey); // not waited for
    _availabilityError.reset();
    _lastHostProbeError.reset();
    _commConfig.reset();
    _commConfigFromTessiv = false;
    _tessivSiteData.reset();
    _cachedApiUsesTessivRoutes = false;
    _preferences.setBool(kApiUsesTessivRoutesKey, false); // not waited for
    _fetchInFlight.reset();
    _fetchInFlightForced = false;
    // Forgetting the flight does not stop its run; callers already waiting still get its outcome.
    // When it ends, it empties the slot only if it is still the recorded flight, so a newer check
    // is not lost.
    _availabilityCheckInFlight.reset();
    _fallbackProxy.disable();
    co_return;
}

} // namespace korvel::panel
