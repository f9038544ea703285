// The replay chain of ApiService's HTTP client: a replayable request that failed for a transient network reason
// is replayed after 1, 2 and 3 s, then once on another API host, then once through the fallback proxy, and
// finally fails with "Request failed, retried 3 times". Replays made here skip the error interceptor, so no
// request enters the chain twice.

#include "models/constants.h"
#include "panel/api_retry_policy.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

namespace korvel::panel {
namespace {

QString withoutTrailingSlashes(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

QString currentBase() { return withoutTrailingSlashes(currentApiBaseUrl().value_or(QString())); }

} // namespace

QCoro::Task<std::optional<HttpResponse>> ApiService::onError(const HttpFailure& failure)
{
    // Cancellation is tested first, so a cancelled request does not start the chain whatever else
    // its failure reports.
    if (failure.kind() == HttpFailureKind::cancel || !shouldAutoReplay(failure)) {
        co_return std::nullopt;
    }
    co_return co_await retry(failure.request());
}

QCoro::Task<HttpResponse> ApiService::retry(RequestOptions request)
{
    // The count travels in the request's extras: one that arrives with 2 waits 3 s and is replayed
    // once, one with 3 goes straight to the failover.
    int n = request.extra.value(kRetryCount, 0).toInt();
    while (n < kMaxReplays) {
        request.extra.insert(kRetryCount, n + 1);
        co_await _clock.sleep((n + 1) * 1000);
        // Copied out of the handler because the exception object ends with it and the decision
        // below still needs the failure.
        std::optional<HttpFailure> failure;
        try {
            co_return co_await _http->replay(request);
        } catch (const HttpFailure& f) {
            failure = f;
        }
        // A failure that is not transient ends the timed replays early, but the request still goes
        // on to the failover.
        if (!shouldAutoReplay(*failure) || n + 1 >= kMaxReplays) {
            break;
        }
        ++n;
    }
    co_return co_await failoverViaOss(std::move(request));
}

QCoro::Task<HttpResponse> ApiService::failoverViaOss(RequestOptions request)
{
    if (extraFlag(request.extra, kEmbeddedProxyRetried)) {
        rejectAfterRetries(request);
    }
    // One failover runs at a time. A request that gets here meanwhile does not wait for its result
    // but tries the fallback proxy at once.
    if (_failoverRunning) {
        co_return co_await retryWithEmbeddedProxyOrFail(std::move(request));
    }
    _failoverRunning = true;
    // Each failover needs a fresh signal: the previous one is already completed and would not hold
    // back the requests waiting in onRequest().
    _failoverDone = Completer<>();
    // Read before resetApiUrl(), since the comparison below needs the base that failed.
    const QString failingBase = currentBase();
    std::optional<HttpResponse> response;
    try {
        co_await _config.resetApiUrl();
        const bool available = co_await _config.checkAvailability(true);
        bool found = available && !currentBase().isEmpty();
        if (found && !failingBase.isEmpty() && failingBase == currentBase()) {
            const std::optional<QString> next = co_await _config.findNextAvailableHost(failingBase);
            found = next && withoutTrailingSlashes(*next) != failingBase && !currentBase().isEmpty();
        }
        if (found) {
            applyBaseUrl();
            // Requests held back while the base URL was empty may go on now.
            _failoverDone.complete();
            if (_persistBaseUrl) {
                co_await _persistBaseUrl();
            }
            // The copy gets the new base, while the request itself stays intact for the proxy step
            // if this replay fails.
            RequestOptions copy = request;
            copy.baseUrl = _http->options().baseUrl;
            response = co_await _http->replay(std::move(copy));
        }
    } catch (...) {
        // Whatever failed here, the fallback proxy is the last resort.
        CommonPrint::logCaught(QStringLiteral("Failing over to another API host"));
    }
    // Reached on success and failure alike, so that waiting requests are released and a later
    // failover can start. The proxy step comes after the try block because co_await is not allowed
    // inside a handler.
    endFailover();
    if (response) {
        co_return std::move(*response);
    }
    co_return co_await retryWithEmbeddedProxyOrFail(std::move(request));
}

void ApiService::endFailover()
{
    _failoverRunning = false;
    _failoverDone.complete();
}

QCoro::Task<HttpResponse> ApiService::retryWithEmbeddedProxyOrFail(RequestOptions request)
{
    if (extraFlag(request.extra, kEmbeddedProxyRetried)) {
        rejectAfterRetries(request);
    }
    std::optional<QString> probe;
    if (const QString base = currentBase(); !base.isEmpty()) {
        probe = isTessiv() ? TessivAdapters::siteConfigUrl(base) : base + QStringLiteral("/guest/comm/config");
    }
    bool enabled = false;
    // Any error while starting the proxy counts as not enabled, so the caller gets the chain's
    // final failure instead of the proxy's own.
    try {
        enabled = co_await _fallbackProxy.enableFromRemoteConfig(probe, std::nullopt);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("Starting the fallback proxy"));
        enabled = false;
    }
    if (!enabled) {
        rejectAfterRetries(request);
    }
    // Marked before the replay, so that the guards here and in failoverViaOss() end the chain if
    // this request comes back.
    request.extra.insert(kEmbeddedProxyRetried, true);
    std::optional<HttpResponse> response;
    try {
        response = co_await _http->replay(request);
    } catch (const HttpFailure&) {
    }
    if (!response) {
        rejectAfterRetries(request);
    }
    co_return std::move(*response);
}

void ApiService::rejectAfterRetries(const RequestOptions& request) const
{
    throw HttpFailure(HttpFailureKind::unknown, request, {}, texts().requestFailedRetries());
}

} // namespace korvel::panel
