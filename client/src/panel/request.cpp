/*
 * Sends the application's general HTTP requests through three clients: one with a browser
 * User-Agent fixed at construction, one for text and one for subscription downloads, whose agents
 * are asked again for each request. A download gets at most one retry under a single deadline, and
 * its failure is translated before the caller sees it. The IP check starts one lookup per service
 * and lets them race: they share one outcome on the heap, the first to decide it wakes the waiting
 * check, and the caller's token is then cancelled to stop the rest.
 */
#include "panel/request.h"

#include "base/assert.h"
#include "util/common_print.h"
#include "async/completion.h"
#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/quillon_http_overrides.h"
#include "util/user_agent.h"

#include <korvel/build_settings.h>

namespace korvel::panel {

// Sets the User-Agent of every request from a source read afresh each time.
class Request::UserAgentInterceptor : public HttpInterceptor {
public:
    // The agent is called from onRequest, so whatever it captures must live as long as requests
    // can be sent.
    explicit UserAgentInterceptor(std::function<QString()> agent) : _agent(std::move(agent)) {}
    QCoro::Task<> onRequest(RequestOptions& request) override
    {
        request.headers.set("User-Agent", _agent().toUtf8());
        co_return;
    }

private:
    std::function<QString()> _agent;
};

// The shared outcome of one checkIp: the first lookup to decide fires done.
struct Request::IpRace {
    // total is set before a lookup starts, and failures counts the lookups that ended without
    // usable data, so when the two are equal nobody is left to decide.
    int total = 0;
    int failures = 0;
    std::optional<Result<IpInfo>> outcome;
    Completer<> done;

    void decide(Result<IpInfo> result)
    {
        // Later results are dropped. The outcome is stored before done completes, so whoever wakes
        // from the wait can read it.
        if (!outcome) {
            outcome = std::move(result);
            done.complete();
        }
    }
};

namespace {

// Maps the shape word of a build setting to its reader. The spelling must match exactly; an
// unknown or missing word gives null, on which defaultIpServices skips the entry.
IpInfo (*readerForShape(const QString& shape))(const Json&)
{
    if (shape == u"ip/country_code") {
        return &IpInfo::fromIpWhoIsJson;
    }
    if (shape == u"ip/cc") {
        return &IpInfo::fromMyIpJson;
    }
    if (shape == u"query/countryCode") {
        return &IpInfo::fromIpAPIJson;
    }
    if (shape == u"ip/country") {
        return &IpInfo::fromIpInfoIoJson;
    }
    return nullptr;
}

// Failures of connection or timing, where a second attempt may succeed. A bad status, a cancelled
// request or an unknown failure is final.
bool isRetriedOnce(HttpFailureKind kind)
{
    return kind == HttpFailureKind::connectionTimeout || kind == HttpFailureKind::sendTimeout
           || kind == HttpFailureKind::receiveTimeout || kind == HttpFailureKind::connectionError;
}

// The failure must not be null, as std::rethrow_exception requires an exception.
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// What a caller of the subscription download sees for a failure.
std::exception_ptr downloadFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
        // The client's own text for what it refused, such as a reply larger than allowed.
        if (const auto* cause = std::get_if<QString>(&f.error()); cause && !cause->isEmpty()) {
            // This test comes before those on the kind, so a failure with a text of its own keeps
            // that text whatever its kind.
            return std::make_exception_ptr(MessageError(*cause));
        }
        if (f.kind() == HttpFailureKind::unknown) {
            return std::make_exception_ptr(MessageError(texts().unknownNetworkError()));
        }
        if (f.kind() == HttpFailureKind::badResponse) {
            return std::make_exception_ptr(MessageError(texts().networkException()));
        }
        // Time-outs, connection errors and cancellations without such a text keep their type, so a
        // caller can still tell them apart by kind.
        return failure;
    } catch (...) {
        return std::make_exception_ptr(MessageError(texts().unknownNetworkError()));
    }
}

} // namespace

Request::Request(const HttpEnvironment& environment, const RemoteConfigService* config, Clock& clock,
                 QList<IpService> ipServices)
    : _environment(environment),
      _config(config),
      _clock(clock),
      _ipServices(std::move(ipServices)),
      _default(QuillonHttpOverrides::createHttpClient(environment, clock)),
      _core(QuillonHttpOverrides::createHttpClient(environment, clock)),
      _subscription(QuillonHttpOverrides::createHttpClient(environment, clock)),
      _coreAgent(std::make_unique<UserAgentInterceptor>([this] { return _environment.coreUserAgent(); })),
      _subscriptionAgent(std::make_unique<UserAgentInterceptor>([this] { return subscriptionUserAgent(); }))
{
    // Set once here, so a later change of the browser User-Agent does not reach this client.
    _default->options().headers.set("User-Agent", _environment.browserUserAgent().toUtf8());
    _core->addInterceptor(_coreAgent.get());

    HttpClientOptions& subscription = _subscription->options();
    subscription.connectTimeoutMs = kSubscriptionConnectTimeoutMs;
    subscription.receiveTimeoutMs = kSubscriptionReceiveTimeoutMs;
    subscription.maxResponseBytes = settings::SubscriptionDownloadMaxBytes;
    _subscription->setProxyLookup([](const QUrl&) { return QStringLiteral("DIRECT"); });
    _subscription->setCertificateRule(
        [this](const QString& host) { return QuillonHttpOverrides::handleBadCertificate(_environment, host, true); });
    _subscription->addInterceptor(_subscriptionAgent.get());
}

// Defined here because UserAgentInterceptor is complete only in this file, and the unique_ptr
// members need the complete type to delete it.
Request::~Request() = default;

QList<IpService> Request::defaultIpServices()
{
    QList<IpService> services;
    for (const char* entry : settings::IpInfoServices) {
        const QStringList parts = QString::fromUtf8(entry).split(u' ', Qt::SkipEmptyParts);
        // value(1) gives an empty string for an entry of a single word, so no reader is found and
        // the entry is skipped; parts[0] is read only after the size check.
        const auto reader = readerForShape(parts.value(1));
        KORVEL_ASSERT(parts.size() == 2 && reader, continue);
        services.append({parts[0], reader});
    }
    return services;
}

QString Request::subscriptionUserAgent() const
{
    std::optional<QString> remote;
    if (_config) {
        if (const std::optional<RemoteConfig> config = _config->currentConfig()) {
            remote = config->subscriptionUserAgent;
        }
    }
    return resolveSubscriptionUserAgent(_environment.appVersion(), remote, _environment.extraUserAgentTag());
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(const QString& url)
{
    // One deadline over both attempts, and it cancels the transfer: the receive limit starts again with every
    // piece, so a server that keeps sending a little would otherwise hold the download open for ever.
    auto deadline = std::make_shared<CancelToken>();
    // The handle lives until the coroutine ends, so the limit runs on through the retry: a first
    // attempt that fails after 30 s leaves the second 10 s of the 40.
    const std::unique_ptr<TimerHandle> timer =
        _clock.schedule(kSubscriptionDownloadLimitMs, [deadline] { deadline->cancel(); });
    RequestOptions request;
    request.path = url;
    request.responseType = ResponseType::bytes;
    request.cancelToken = deadline;
    std::exception_ptr failure;
    try {
        co_return co_await _subscription->fetch(request);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the exception is kept and judged
        // below, where a second attempt can be awaited.
        failure = std::current_exception();
    }
    bool retry = false;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
        // Both attempts share the token, so once the deadline has cancelled it a second one would
        // be pointless.
        retry = isRetriedOnce(f.kind()) && !deadline->isCancelled();
    } catch (...) {
        // Not retried: handed on below.
    }
    if (retry) {
        CommonPrint::log(QStringLiteral("订阅下载瞬时失败，重试一次: ") + describe(failure));
        try {
            co_return co_await _subscription->fetch(request);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Whatever failure the transfer ended with, a passed deadline is reported as a time-out, not
    // as a cancellation that nobody asked for.
    if (deadline->isCancelled()) {
        failure = std::make_exception_ptr(
            HttpFailure(HttpFailureKind::receiveTimeout, request,
                        QStringLiteral("The download took longer than %1 ms").arg(kSubscriptionDownloadLimitMs)));
    }
    CommonPrint::log(QStringLiteral("getFileResponseForUrl error ") + describe(failure));
    std::rethrow_exception(downloadFailure(failure));
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(const QString& url)
{
    RequestOptions request;
    request.path = url;
    request.responseType = ResponseType::plain;
    co_return co_await _core->fetch(std::move(request));
}

QCoro::Task<Result<IpInfo>> Request::checkIp(std::shared_ptr<CancelToken> cancelToken)
{
    auto race = std::make_shared<IpRace>();
    race->total = static_cast<int>(_ipServices.size());
    // Without services the loop starts no lookup, so nothing else would fire done and the wait
    // below would not end.
    if (race->total == 0) {
        race->decide(Result<IpInfo>::success(std::nullopt));
    }
    for (const IpService& service : _ipServices) {
        // Not awaited: a QCoro task starts running when called and goes on after its Task object
        // is dropped, which is what makes the lookups run side by side. lookupIp takes its
        // arguments by value, so they outlive this loop.
        lookupIp(service, cancelToken, race);
    }
    co_await race->done.wait(_clock);
    // Stops the lookups still running, whose own tokens follow this one. The caller gets its token
    // back cancelled and needs a new one for the next check.
    cancelToken->cancel();
    co_return *race->outcome;
}

QCoro::Task<> Request::lookupIp(IpService service, std::shared_ptr<CancelToken> callerToken,
                                std::shared_ptr<IpRace> race)
{
    // Each lookup has its own token: the caller's cancels it, and so does the lookup's own limit.
    auto own = std::make_shared<CancelToken>();
    // The connection passes on only later cancellations; a token cancelled before it was made
    // sends no further signal, hence the check that follows.
    QObject::connect(callerToken.get(), &CancelToken::cancelled, own.get(), [token = own.get()] { token->cancel(); });
    if (callerToken->isCancelled()) {
        own->cancel();
    }
    auto timedOut = std::make_shared<bool>(false);
    // The limit and the caller both end the fetch by cancelling the same token, so this flag
    // records which of them it was. It is on the heap because the timer's callback shares it.
    std::unique_ptr<TimerHandle> limit = _clock.schedule(kIpLookupLimitMs, [own, timedOut] {
        *timedOut = true;
        own->cancel();
    });

    RequestOptions request;
    request.path = service.url;
    request.cancelToken = own;
    std::optional<IpInfo> info;
    bool answered = false;
    bool cancelledByCaller = false;
    QString error;
    try {
        const HttpResponse response = co_await _default->fetch(request);
        // Only a 200 with a body reaches the reader. A std::exception from the reader is caught
        // below and counts as a failure of this service alone.
        answered = response.statusCode == 200 && !response.body.isEmpty();
        if (answered) {
            info = service.reader(response.data);
        }
    } catch (const HttpFailure& f) {
        // When the lookup's own limit has passed as well, it counts as an ordinary failure, not as
        // the caller's cancellation.
        cancelledByCaller = f.kind() == HttpFailureKind::cancel && callerToken->isCancelled() && !*timedOut;
        error = *timedOut ? QStringLiteral("timed out after %1 ms").arg(kIpLookupLimitMs) : f.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    limit.reset();
    // Another lookup has decided. This one was probably cancelled by checkIp on its return, so its
    // failure is neither logged nor counted.
    if (race->outcome) {
        co_return;
    }
    if (cancelledByCaller) {
        race->decide(Result<IpInfo>::error(QStringLiteral("cancelled")));
        co_return;
    }
    if (info) {
        race->decide(Result<IpInfo>::success(info));
        co_return;
    }
    if (error.isEmpty() && !answered) {
        CommonPrint::log(QStringLiteral("checkIp data empty"));
    } else {
        CommonPrint::log(QStringLiteral("checkIp error ") + error, LogLevel::warning);
    }
    // With three services, the first two failures only raise the count to 2; the third makes it 3
    // and decides the race without data.
    if (++race->failures == race->total) {
        race->decide(Result<IpInfo>::success(std::nullopt));
    }
}

} // namespace korvel::panel
