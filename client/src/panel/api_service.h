#pragma once

// ApiService: the one client of the panel. It speaks the classic API (form or JSON requests under ".../api/v1",
// replies with "data" and "message") and, through TessivHttp, the Tessiv API, choosing per call from the remote
// configuration in force; screens always get classic shapes and user texts. It owns the panel's HTTP client:
// base URL and default headers from the current API base, the token in the Authorization header of requests to
// the panel's origin only, a 10 MiB reply cap, and the replay chain of transient failures (three replays after 1,
// 2 and 3 s, one host failover, one replay through the fallback proxy). A gate of 10 slots bounds the gated
// calls; requests made while a failover has emptied the base URL wait for its result.

#include "async/clock.h"
#include "panel/fallback_proxy.h"
#include "panel/http_client.h"
#include "panel/http_environment.h"
#include "async/completion.h"
#include "panel/panel_error.h"
#include "panel/remote_config_service.h"
#include "panel/tessiv_http.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korvel::panel {

// How a classic reply body is judged (the failure text, and when it fails the call).
struct ClassicReplyRule {
    enum class Variant {
        message,           // "message" as text fails when "data" is absent or null
        messageOrMsg,      // the same with "message", else "msg", trimmed and non-empty
        messageWithStatus, // as message, and also fails when the status is not 200
    };
    Variant variant = Variant::message;
    // The text for a body that is not a map or holds no data.
    QString serverErrorText;
};

// The texts of one panel operation.
struct PanelOperation {
    // Set for operations that need a signed-in user.
    std::optional<QString> notLoggedInText;
    // The fallback of the failure mapping.
    QString failedText;
};

class ApiService : public QObject, private HttpInterceptor {
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = 10;
    static constexpr qint64 kMaxResponseBytes = 10 * 1024 * 1024;
    static constexpr qint64 kConnectTimeoutMs = 30'000;
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr qint64 kReceiveTimeoutMs = 35'000;
    static constexpr int kMaxRedirects = 3;
    static constexpr int kMaxReplays = 3;

    // None of the references is owned; all must outlive the service.
    ApiService(RemoteConfigService& config, FallbackProxy& fallbackProxy, const HttpEnvironment& environment,
               Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ApiService() override;

    HttpClient& http() { return *_http; }
    TessivHttp& tessivHttp();
    RemoteConfigService& config() { return _config; }

    // The panel token exactly as the panel gave it; none when signed out. Read by every request as it is sent.
    std::optional<QString> getToken() const { return _authorization; }
    void setToken(std::optional<QString> token) { _authorization = std::move(token); }

    // A configuration is in force and names the Tessiv panel.
    bool isTessiv() const;

    // Makes url the current API base; a change to another value drops the Tessiv caches. Then applies it.
    void changeApiBase(const std::optional<QString>& url);
    // Applies the current API base (trimmed, with a trailing "/") and the three default headers to the client.
    void applyBaseUrl();
    // Drops the Tessiv transport's caches.
    void clearTessivCaches();
    // Writes the current API base to the saved session after a failover; set by the session code.
    void setBaseUrlPersister(std::function<QCoro::Task<>()> persist) { _persistBaseUrl = std::move(persist); }

    // Connect and send 15 s, receive 20 s: for requests a person is waiting on.
    static RequestOptions withInteractiveTimeout(RequestOptions options);

    // Runs call inside the request gate: after the remote configuration is loaded, in one of 10 slots, first
    // come first served. The slot is released whether the call succeeds or fails.
    template <class T>
    QCoro::Task<T> executeRequest(std::function<QCoro::Task<T>(std::shared_ptr<CancelToken>)> call);

    // What an operation throws for a failure: a MessageError with the user's text, or the failure itself when
    // it is an error object of its own (a format error of decoding and the like).
    static std::exception_ptr handleError(std::exception_ptr failure, const QString& fallback);
    // "message", else "msg", as trimmed non-empty text; none for a body that is not a map.
    static std::optional<QString> apiErrorFromBody(const Json& body);

    // The steps every panel operation takes: the sign-in check, the family choice (tessiv may be empty for
    // operations only the classic panel has), and the failure mapping of both families.
    template <class T>
    QCoro::Task<T> runOperation(PanelOperation operation, std::function<QCoro::Task<T>()> tessiv,
                                std::function<QCoro::Task<T>()> classic);
    // Sends a classic request and judges its reply; gives the whole body, a map that holds data.
    QCoro::Task<Json> classicRequest(RequestOptions request, ClassicReplyRule rule);

    int inFlightCount() const { return _inFlight; }
    int waitingCount() const { return static_cast<int>(_waiters.size()); }
    bool isFailoverRunning() const { return _failoverRunning; }

private:
    QCoro::Task<> onRequest(RequestOptions& request) override;
    QCoro::Task<std::optional<HttpResponse>> onError(const HttpFailure& failure) override;

    QCoro::Task<> waitForRequestSlot();
    void releaseRequestSlot();

    bool isPanelAddress(const QUrl& url) const;

    // The replay chain, one step each; every step gives a reply or throws the failure the caller sees.
    QCoro::Task<HttpResponse> retry(RequestOptions request);
    QCoro::Task<HttpResponse> failoverViaOss(RequestOptions request);
    QCoro::Task<HttpResponse> retryWithEmbeddedProxyOrFail(RequestOptions request);
    [[noreturn]] void rejectAfterRetries(const RequestOptions& request) const;
    void endFailover();

    RemoteConfigService& _config;
    FallbackProxy& _fallbackProxy;
    const HttpEnvironment& _environment;
    Clock& _clock;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<TessivHttp> _tessivHttp;
    std::optional<QString> _authorization;
    std::shared_ptr<CancelToken> _sharedCancelToken;
    std::function<QCoro::Task<>()> _persistBaseUrl;

    int _inFlight = 0;
    std::deque<Completer<>> _waiters;

    bool _failoverRunning = false;
    Completer<> _failoverDone;
};

template <class T>
QCoro::Task<T> ApiService::executeRequest(std::function<QCoro::Task<T>(std::shared_ptr<CancelToken>)> call)
{
    co_await _config.ensureOssConfigLoaded();
    co_await waitForRequestSlot();
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value.emplace(co_await call(_sharedCancelToken));
    } catch (...) {
        failure = std::current_exception();
    }
    releaseRequestSlot();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*value);
}

template <class T>
QCoro::Task<T> ApiService::runOperation(PanelOperation operation, std::function<QCoro::Task<T>()> tessiv,
                                        std::function<QCoro::Task<T>()> classic)
{
    std::exception_ptr failure;
    try {
        if (operation.notLoggedInText && !getToken()) {
            throw MessageError(*operation.notLoggedInText);
        }
        if (tessiv && isTessiv()) {
            co_return co_await tessiv();
        }
        co_return co_await classic();
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(handleError(failure, operation.failedText));
}

} // namespace korvel::panel
