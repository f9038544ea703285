/*
 * Sets up the panel's HTTP client, prepares each outgoing request, judges classic replies and
 * turns failures into texts for the user. The base URL flows from the current API base through
 * applyBaseUrl() into the client options, which onRequest() reads when a request had to wait for a
 * failover. The request gate is a counter with a queue of signals, and each slot taken by
 * waitForRequestSlot() must be given back through releaseRequestSlot().
 */
#include "panel/api_service.h"

#include "models/constants.h"
#include "panel/panel_texts.h"
#include "panel/quillon_http_overrides.h"
#include "panel/tessiv_adapters.h"
#include "util/common_print.h"
#include "enum/panel_enum.h"

namespace korvel::panel {
namespace {

// "message" when present and not null, else "msg".
const Json* bodyMessage(const Json& body)
{
    // The first key that is not null wins, even when its text is empty: {"message": "", "msg":
    // "x"} gives "".
    for (const char* key : {"message", "msg"}) {
        if (const auto it = body.find(key); it != body.end() && !it->is_null()) {
            return &*it;
        }
    }
    return nullptr;
}

bool hasData(const Json& body)
{
    // Only an absent or null entry counts as no data; false, 0 and an empty list are data.
    const auto it = body.find("data");
    return it != body.end() && !it->is_null();
}

std::exception_ptr userText(const QString& text) { return std::make_exception_ptr(MessageError(text)); }

} // namespace

ApiService::ApiService(RemoteConfigService& config, FallbackProxy& fallbackProxy, const HttpEnvironment& environment,
                       Clock& clock, QObject* parent)
    : QObject(parent),
      _config(config),
      _fallbackProxy(fallbackProxy),
      _environment(environment),
      _clock(clock),
      _http(QuillonHttpOverrides::createHttpClient(environment, clock)),
      _sharedCancelToken(std::make_shared<CancelToken>())
{
    applyBaseUrl();
    HttpClientOptions& options = _http->options();
    options.connectTimeoutMs = kConnectTimeoutMs;
    options.sendTimeoutMs = kSendTimeoutMs;
    options.receiveTimeoutMs = kReceiveTimeoutMs;
    options.followRedirects = true;
    options.maxRedirects = kMaxRedirects;
    options.maxResponseBytes = kMaxResponseBytes;
    // The panel's own proxy choice replaces the process-wide one; the certificate rule stays.
    _http->setProxyLookup([this](const QUrl& url) { return _fallbackProxy.findProxy(url); });
    _http->addInterceptor(this);
}

ApiService::~ApiService() = default;

TessivHttp& ApiService::tessivHttp()
{
    if (!_tessivHttp) {
        // Built on first use over the client owned here. The member is declared after _http and is
        // therefore destroyed before it.
        _tessivHttp = std::make_unique<TessivHttp>(*_http);
    }
    return *_tessivHttp;
}

bool ApiService::isTessiv() const
{
    const std::optional<RemoteConfig> config = _config.currentConfig();
    // Without a configuration the answer is false, so runOperation() takes the classic branch.
    return config && panelKindFromOssType(config->ossApiType) == PanelKind::tessiv;
}

void ApiService::changeApiBase(const std::optional<QString>& url)
{
    const std::optional<QString> previous = currentApiBaseUrl();
    setCurrentApiBaseUrl(url);
    if (previous != url) {
        clearTessivCaches();
    }
    applyBaseUrl();
}

void ApiService::applyBaseUrl()
{
    QString base = currentApiBaseUrl().value_or(QString()).trimmed();
    // An empty base must stay empty, since onRequest() recognises a missing host by it.
    if (!base.isEmpty() && !base.endsWith(u'/')) {
        base += u'/';
    }
    HttpClientOptions& options = _http->options();
    options.baseUrl = base;
    // The whole header set is replaced, so a default header added elsewhere is lost at the next
    // call.
    options.headers = {{"Content-Type", kJsonContentType.toLatin1()},
                       {"Accept", "application/json"},
                       {"User-Agent", _environment.browserUserAgent().toUtf8()}};
}

void ApiService::clearTessivCaches()
{
    // Tested directly because tessivHttp() would create the transport just to clear it.
    if (_tessivHttp) {
        _tessivHttp->clearCaches();
    }
    clearNoticesCache();
}

RequestOptions ApiService::withInteractiveTimeout(RequestOptions options)
{
    options.connectTimeoutMs = 15'000;
    options.sendTimeoutMs = 15'000;
    options.receiveTimeoutMs = 20'000;
    return options;
}

std::optional<QString> ApiService::apiErrorFromBody(const Json& body)
{
    // The classic body's failure text follows the same rule as the Tessiv envelope's.
    return TessivAdapters::failureMessage(body);
}

// Rethrows the failure to sort it by type. The first matching handler wins, so the order of the
// handlers matters: a RefusalError leaves untouched even if a later handler would match it too.
std::exception_ptr ApiService::handleError(std::exception_ptr failure, const QString& fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RefusalError&) {
        return failure;
    } catch (const MessageError& e) {
        const QString text = e.message().trimmed();
        return userText(text.isEmpty() ? fallback : text);
    } catch (const HttpFailure& f) {
        if (const std::optional<HttpResponse>& response = f.response()) {
            // Checked before the body, so an expired sign-in shows the same text whatever the
            // panel wrote.
            if (response->statusCode == 401 || response->statusCode == 403) {
                return userText(texts().loginStatusExpired());
            }
            if (response->data.is_object()) {
                if (const Json* message = bodyMessage(response->data)) {
                    const QString text = jsonValueText(*message);
                    if (!text.trimmed().isEmpty()) {
                        // The panel's own text is shown without the fallback in front. Only when
                        // it is missing or blank does the failure's own message follow, as in
                        // "Load failed: timeout".
                        return userText(text);
                    }
                }
            }
        }
        if (!f.ownMessage().trimmed().isEmpty()) {
            return userText(fallback + QStringLiteral(": ") + f.ownMessage());
        }
        return userText(fallback + QStringLiteral(": ") + texts().networkRequestFailed());
    } catch (const TypeError& e) {
        // A failed cast is a fault of ours, not a message for the user.
        return userText(fallback + QStringLiteral(": ") + e.message());
    } catch (const Error&) {
        return failure;
    } catch (const std::exception& e) {
        return userText(fallback + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        CommonPrint::logCaught(fallback);
        return userText(fallback);
    }
}

// Sends the request and returns the body only for status 200 with data. A message beside data is
// not a failure by itself: {"message": "ok", "data": true} passes with status 200 under the
// message variant.
QCoro::Task<Json> ApiService::classicRequest(RequestOptions request, ClassicReplyRule rule)
{
    const HttpResponse response = co_await _http->fetch(std::move(request));
    const Json& body = response.data;
    if (!body.is_object()) {
        throw MessageError(rule.serverErrorText);
    }
    std::optional<QString> failureText;
    if (rule.variant == ClassicReplyRule::Variant::messageOrMsg) {
        failureText = apiErrorFromBody(body);
    } else if (const auto it = body.find("message"); it != body.end() && !it->is_null()) {
        // An empty message is kept as failure text here; handleError() later replaces a blank text
        // with the operation's fallback.
        failureText = jsonValueText(*it);
    }
    // With status 201, data and a message, messageWithStatus throws that message, while the other
    // variants reach the general server error text at the end.
    if (failureText
        && (!hasData(body)
            || (rule.variant == ClassicReplyRule::Variant::messageWithStatus && response.statusCode != 200))) {
        throw MessageError(*failureText);
    }
    if (response.statusCode == 200 && hasData(body)) {
        co_return body;
    }
    throw MessageError(rule.serverErrorText);
}

QCoro::Task<> ApiService::onRequest(RequestOptions& request)
{
    // A failover has emptied the base URL: wait for the host it finds rather than fail for want of one.
    if (_failoverRunning && request.baseUrl.value_or(QString()).isEmpty() && QUrl(request.path).scheme().isEmpty()) {
        // Copied because a later failover replaces the member while this request is suspended; the
        // copy stays tied to the failover it waits for.
        const Completer<> done = _failoverDone;
        const bool found = co_await done.wait(_clock, request.connectTimeoutMs.value_or(0));
        if (!found) {
            throw HttpFailure(HttpFailureKind::connectionTimeout, request,
                              QStringLiteral("No API host was found in time"));
        }
        request.baseUrl = _http->options().baseUrl;
    }
    // Removed from every request first and set again only for panel addresses, so a token already
    // in the headers does not travel to another host.
    request.headers.remove("Authorization");
    if (_authorization && !_authorization->isEmpty() && isPanelAddress(request.uri())) {
        request.headers.set("Authorization", _authorization->toUtf8());
    }
    request.headers.set("User-Agent", _environment.browserUserAgent().toUtf8());
    // A caller's own token is kept; the other requests share one and can be cancelled together.
    if (!request.cancelToken) {
        request.cancelToken = _sharedCancelToken;
    }
}

bool ApiService::isPanelAddress(const QUrl& url) const
{
    const QString origin = originOf(url);
    // Without this test an address that has no origin could match a base that is empty.
    if (origin.isEmpty()) {
        return false;
    }
    // Both bases count because the current one can change before applyBaseUrl() hands it to the
    // client.
    return origin == originOf(QUrl(_http->options().baseUrl))
           || origin == originOf(QUrl(currentApiBaseUrl().value_or(QString()).trimmed()));
}

QCoro::Task<> ApiService::waitForRequestSlot()
{
    // A loop, since another caller may take the freed slot before the woken one resumes.
    while (_inFlight >= kMaxInFlight) {
        const Completer<> signal;
        _waiters.push_back(signal);
        co_await signal.wait(_clock);
    }
    ++_inFlight;
}

void ApiService::releaseRequestSlot()
{
    // The count drops before the signal, so the woken caller finds room: 10 becomes 9 and one
    // waiter goes on. One release wakes one waiter, as it frees one slot.
    _inFlight = std::max(0, _inFlight - 1);
    if (!_waiters.empty()) {
        const Completer<> next = _waiters.front();
        _waiters.pop_front();
        next.complete();
    }
}

} // namespace korvel::panel
