// Fetching the remote configuration: every source at once, HTTP sources with a cache-busting parameter, DNS names
// through DNS-over-HTTPS resolvers (two raced, then a third), a host search per decoded configuration, and the
// choice between the sources.

#include "util/common_print.h"
#include "panel/config_service.h"
#include "panel/panel_error.h"
#include "panel/panel_texts.h"

#include <QUrlQuery>

#include <limits>
#include <map>

namespace korvel::panel {
namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

// The match is case-sensitive and on the prefix alone; an entry that fails it is read by
// fetchFromUrl as a DNS name.
bool isHttpSource(const QString& entry) { return entry.startsWith(kHttp) || entry.startsWith(kHttps); }

// A std::map iterates in ascending key order, so the indexes come out most preferred first.
template <class V>
QList<int> keysOf(const std::map<int, V>& map)
{
    QList<int> keys;
    for (const auto& [key, value] : map) {
        keys << key;
    }
    return keys;
}

} // namespace

// One fetch of every source. Its serial tells whether it is still the newest fetch, the only one that may apply.
struct ConfigService::FetchRun {
    FetchRun(quint64 serial, int sourceCount) : serial(serial), sourceCount(sourceCount) {}

    const quint64 serial;
    const int sourceCount;
    std::map<int, std::pair<RemoteConfig, QString>> validated; // index -> (configuration, API base)
    // A source lands in at most one of the two maps, and before it counts as ended; one that gave
    // no configuration is in neither.
    std::map<int, RemoteConfig> decodedOnly;
    int ended = 0;
    // Lowest index this run has applied. Starting at the maximum lets the first source with a host
    // apply whatever its rank, and from then on the value can just fall.
    int bestApplied = std::numeric_limits<int>::max();
    // Fired, and replaced, whenever a source ends.
    Completer<> progress;

    bool allEnded() const { return ended >= sourceCount; }
    // Source zero counts here once it is validated. If it ends decoded-only or empty, the second
    // condition holds just when the rest have ended too, so the caller bounds that wait with a
    // limit.
    bool reached(Until until) const
    {
        switch (until) {
        case Until::firstValidatedOrAllEnded:
            return !validated.empty() || allEnded();
        case Until::sourceZeroOrAllEnded:
            return validated.contains(0) || allEnded();
        case Until::allEnded:
            return allEnded();
        }
        return true;
    }
    void sourceEnded()
    {
        ++ended;
        // The fresh completer is in place before the old one fires, so a resumed waiter that loops
        // finds one that is still pending, not the spent one.
        std::exchange(progress, Completer<>()).complete();
    }
};

// The two domestic resolvers' race: the first configuration wins; none when both end without one.
struct ConfigService::DnsRace {
    int ended = 0;
    std::optional<RemoteConfig> result;
    Completer<> decided;
};

QCoro::Task<RemoteConfig> ConfigService::fetchConfig(bool forceRefresh)
{
    // While a fetch is running, even an unforced call with a configuration in force skips this
    // shortcut and joins the fetch below.
    if (!forceRefresh && _remoteConfig && !_fetchInFlight) {
        co_return *_remoteConfig;
    }
    // A loop, because another caller may have started a fetch by the time this one resumes. With
    // two forced calls waiting on an unforced fetch, the first to resume starts a forced one and
    // the second joins it.
    while (const std::shared_ptr<Flight<RemoteConfig>> running = _fetchInFlight) {
        if (!forceRefresh || _fetchInFlightForced) {
            co_return co_await running->join();
        }
        // A forced call does not settle for an unforced fetch: it starts its own once that one has ended.
        co_await running->waitEnd(_clock);
    }
    // Raising the serial overtakes every earlier run: its sources may still be working, but they
    // fail the serial checks and apply nothing.
    const auto run = std::make_shared<FetchRun>(++_fetchSerial, static_cast<int>(_settings.sources.size()));
    _fetchInFlightForced = forceRefresh;
    std::function<void()> unforced = [this] { _fetchInFlightForced = false; };
    const std::shared_ptr<Flight<RemoteConfig>> flight =
        Flight<RemoteConfig>::startIn(_fetchInFlight, fetchConfigImpl(run), std::move(unforced));
    co_return co_await flight->join();
}

// Returns as soon as a good enough source is known, while slower ones carry on and may still
// apply. Say source 2 of 0, 1, 2 validates first and is applied, then source 1 a second later.
// When the 4000 ms grace ends, 1 is returned; source 0 validating after that is still applied,
// since 0 < 1, if no newer fetch or reset came between.
QCoro::Task<RemoteConfig> ConfigService::fetchConfigImpl(std::shared_ptr<FetchRun> run)
{
    if (_settings.sources.isEmpty()) {
        throw MessageError(texts().cannotGetConfig());
    }
    for (int i = 0; i < _settings.sources.size(); ++i) {
        // The task is dropped without being awaited: a QCoro task starts at once and runs on by
        // itself. Its arguments are taken by value and the run is shared, so both outlive this
        // coroutine.
        runSource(run, i, _settings.sources[i]); // each ends on its own
    }
    co_await waitFor(run, Until::firstValidatedOrAllEnded);
    // A lower-ranked source has validated; the most preferred one gets a bounded chance to
    // overtake it.
    if (!run->allEnded() && !run->validated.contains(0)) {
        co_await waitFor(run, Until::sourceZeroOrAllEnded, kSourceZeroGraceMs);
    }
    if (!run->allEnded() && run->validated.empty() && run->decodedOnly.empty()) {
        co_await waitFor(run, Until::allEnded);
    }
    // A decoded-only source can win here just when all sources have ended, because the first wait
    // does not finish earlier without a validated one.
    const std::optional<int> index = preferredOssSourceIndex(keysOf(run->validated), keysOf(run->decodedOnly));
    if (!index) {
        throw MessageError(texts().allConfigSourcesFailed());
    }
    // Stays empty for a decoded-only winner, which is then applied without an API base.
    std::optional<QString> host;
    RemoteConfig config;
    if (const auto it = run->validated.find(*index); it != run->validated.end()) {
        config = it->second.first;
        host = it->second.second;
    } else {
        config = run->decodedOnly.at(*index);
    }
    // An overtaken run still hands its configuration to the callers that joined it, but neither
    // applies nor caches it.
    if (run->serial == _fetchSerial) {
        // A validated winner was already applied by runSource, leaving bestApplied at or below its
        // index, so this branch serves a decoded-only winner and avoids applying twice.
        if (*index < run->bestApplied) {
            run->bestApplied = *index;
            applyRemoteConfig(config, host, true);
        }
        co_await persistRemoteConfigCache(config);
    }
    co_return config;
}

// A limitMs of 0 means no deadline. Running out of time is not reported: the caller looks at the
// run's maps to see what arrived.
QCoro::Task<> ConfigService::waitFor(std::shared_ptr<FetchRun> run, Until until, qint64 limitMs)
{
    const qint64 deadline = _clock.nowMs() + limitMs;
    while (!run->reached(until)) {
        qint64 remaining = 0;
        if (limitMs > 0) {
            // The limit covers the whole wait, not each step: with 4000 ms and a source ending
            // after 1500 ms, the next round waits at most 2500 ms.
            remaining = deadline - _clock.nowMs();
            if (remaining <= 0) {
                co_return;
            }
        }
        // A copy is waited on because sourceEnded replaces the member while this coroutine is
        // suspended.
        const Completer<> progress = run->progress;
        co_await progress.wait(_clock, remaining);
    }
}

// Must reach sourceEnded on every path, so both awaited steps catch everything. A source that left
// early would keep allEnded false, and a wait without a limit could hang.
QCoro::Task<> ConfigService::runSource(std::shared_ptr<FetchRun> run, int index, QString entry)
{
    std::optional<RemoteConfig> config;
    try {
        config = co_await fetchFromUrl(entry);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Fetching a remote configuration source"), LogLevel::info);
        config.reset();
    }
    std::optional<QString> host;
    if (config) {
        const RemoteConfig decoded = *config;
        const QStringList noExclusions;
        try {
            // Probes the hosts named by this source's own configuration, not those of the
            // configuration in force.
            host = co_await firstAvailableHostUrl(decoded, noExclusions);
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("Finding a host of a remote configuration source"), LogLevel::info);
            host.reset();
        }
    }
    if (config && host) {
        run->validated.insert_or_assign(index, std::pair(*config, *host));
        applyIfBetter(*run, index, *config, host);
    } else if (config) {
        run->decodedOnly.insert_or_assign(index, *config);
    }
    // Comes last, so that a waiter woken by it already sees this source's entry in the maps and
    // any configuration it applied.
    run->sourceEnded();
}

// Applies a strictly better source as soon as it validates, without waiting for the others. If
// sources validate in the order 2, 0, 1, then 2 and 0 are applied and 1 is dropped, since 1 >= 0.
void ConfigService::applyIfBetter(FetchRun& run, int index, const RemoteConfig& config,
                                  const std::optional<QString>& host)
{
    // A late source of a fetch that a newer fetch or a reset has overtaken must not undo what that one applied.
    if (run.serial != _fetchSerial || index >= run.bestApplied) {
        return;
    }
    run.bestApplied = index;
    applyRemoteConfig(config, host, true);
}

// Turns a decoded map that does not fit the record into none, so the source counts as failed
// instead of throwing.
std::optional<RemoteConfig> ConfigService::readConfig(const Json& map)
{
    try {
        return readRecord<RemoteConfig>(map);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<HttpResponse>> ConfigService::fetchOk(RequestOptions request)
{
    // Other statuses are to come back as ordinary replies, so the check for 200 below is the one
    // place that rejects them.
    request.acceptance = StatusAcceptance::any;
    std::optional<HttpResponse> response;
    try {
        response = co_await _http->fetch(request);
    } catch (const std::exception&) {
        response.reset();
    }
    if (response && response->statusCode != 200) {
        response.reset();
    }
    co_return response;
}

// Removes an earlier _oss parameter before adding the current time in milliseconds, so they do not
// pile up, and keeps the rest of the query: at time 1000, "?v=2&_oss=5" becomes "?v=2&_oss=1000".
QString ConfigService::cacheBustedOssUrl(const QString& entry) const
{
    QUrl url(entry);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("_oss"));
    query.addQueryItem(QStringLiteral("_oss"), QString::number(_clock.now().toMSecsSinceEpoch()));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<RemoteConfig>> ConfigService::fetchFromUrl(QString entry)
{
    if (!isHttpSource(entry)) {
        co_return co_await fetchFromDnsTxtRecord(entry);
    }
    RequestOptions request;
    request.path = cacheBustedOssUrl(entry);
    request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    // The body is wanted as raw text, because the payload codec does the decoding.
    request.responseType = ResponseType::plain;
    const std::optional<HttpResponse> response = co_await fetchOk(request);
    if (!response) {
        co_return std::nullopt;
    }
    const std::optional<Json> map = parseOssRemoteJson(response->text(), _settings.cipher);
    if (!map) {
        CommonPrint::log(QStringLiteral("OSS payload decode failed: ") + entry);
        co_return std::nullopt;
    }
    co_return readConfig(*map);
}

QCoro::Task<std::optional<RemoteConfig>> ConfigService::fetchFromDnsTxtRecord(QString entry)
{
    QString name = entry;
    if (name.startsWith(kHttps)) {
        name.remove(0, kHttps.size());
    } else if (name.startsWith(kHttp)) {
        name.remove(0, kHttp.size());
    }
    try {
        std::optional<RemoteConfig> config = co_await raceDomesticDnsTxt(name);
        if (config) {
            co_return config;
        }
        // Asked after both domestic resolvers have ended without a configuration, so its longer
        // timeouts delay just the sources they could not serve.
        co_return co_await fetchFromDnsProvider(name, DnsProvider::cloudflare, kCloudflareDnsTimeoutMs,
                                                kCloudflareDnsTimeoutMs);
    } catch (...) {
        // A source that fails in any way ends without a configuration.
        CommonPrint::logCaught(QStringLiteral("Reading the remote configuration from DNS"), LogLevel::info);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteConfig>> ConfigService::raceDomesticDnsTxt(QString name)
{
    const auto race = std::make_shared<DnsRace>();
    runDnsQuery(race, name, DnsProvider::aliDns);
    runDnsQuery(race, name, DnsProvider::dohPub);
    // Needs no limit of its own: each query has request timeouts and swallows its failures, so the
    // second to end decides the race at the latest.
    co_await race->decided.wait(_clock);
    co_return race->result;
}

QCoro::Task<> ConfigService::runDnsQuery(std::shared_ptr<DnsRace> race, QString name, DnsProvider provider)
{
    std::optional<RemoteConfig> config;
    try {
        config = co_await fetchFromDnsProvider(name, provider, kDomesticDnsTimeoutMs, kDomesticDnsTimeoutMs);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Asking a DNS resolver for the remote configuration"), LogLevel::info);
        config.reset();
    }
    // The race is decided, so the loser's answer is dropped and cannot replace the result its
    // waiter is about to read.
    if (race->decided.isCompleted()) {
        co_return;
    }
    ++race->ended;
    // A first query that ends empty leaves the race open at ended == 1; the second then decides
    // it, with its configuration or with none.
    if (config || race->ended == 2) {
        // Set before completing, as the waiter reads the result when it resumes.
        race->result = std::move(config);
        race->decided.complete();
    }
}

QCoro::Task<std::optional<RemoteConfig>> ConfigService::fetchFromDnsProvider(QString name, DnsProvider provider,
                                                                             qint64 durationMs, qint64 sendDurationMs)
{
    RequestOptions request;
    request.path = provider == DnsProvider::aliDns   ? _settings.aliDnsEndpoint
                   : provider == DnsProvider::dohPub ? _settings.dnsPodEndpoint
                                                     : _settings.cloudflareEndpoint;
    // The name is percent-encoded as a query value, so it cannot add parameters of its own.
    request.query = {{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("TXT")}};
    request.headers.set("accept", "application/dns-json");
    request.responseType = ResponseType::json;
    request.connectTimeoutMs = durationMs;
    request.receiveTimeoutMs = durationMs;
    request.sendTimeoutMs = sendDurationMs;
    const std::optional<HttpResponse> response = co_await fetchOk(request);
    if (!response) {
        co_return std::nullopt;
    }
    Json answer = response->data;
    // A resolver's reply may arrive as unparsed text. Parsing without exceptions turns malformed
    // text into a discarded value, which the object check below rejects.
    if (answer.is_string()) {
        answer = Json::parse(answer.get_ref<const std::string&>(), nullptr, false);
    }
    if (!answer.is_object()) {
        co_return std::nullopt;
    }
    // Status carries the DNS response code: 0 is success, while 3, for example, means the name
    // does not exist.
    const auto status = answer.find("Status");
    if (status == answer.end() || !status->is_number() || *status != 0) {
        co_return std::nullopt;
    }
    co_return processDnsTxtResponse(answer);
}

std::optional<RemoteConfig> ConfigService::processDnsTxtResponse(const Json& answer) const
{
    const QString joined = dnsTxtAnswerText(answer);
    // No TXT text is treated as an ordinary miss and is not logged, unlike a payload that is
    // present but cannot be decoded.
    if (joined.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Json> map = parseOssRemoteJson(joined, _settings.cipher);
    if (!map) {
        CommonPrint::log(QStringLiteral("OSS DNS TXT payload decode failed"));
        return std::nullopt;
    }
    return readConfig(*map);
}

} // namespace korvel::panel
