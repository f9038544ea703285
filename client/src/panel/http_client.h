#pragma once

// HttpClient: the one HTTP client type of the application, QNetworkAccessManager driven by coroutines. A client
// holds base options that every request inherits unless it sets its own, a proxy lookup and a certificate rule
// asked per request, and interceptors that see every request, reply and failure. Its limits run on the clock it
// is given: a connect limit until the connection stands, a send limit between pieces of the request, a receive
// limit between pieces of the reply, and a cap on the reply's size counted on the bytes that arrive.
//
// Redirects are followed by the client itself, so that each hop is checked: never from https to http, and the
// Authorization and Cookie headers never go to another origin.

#include "async/clock.h"
#include "panel/http_types.h"

#include <QCoroTask>
#include <QNetworkProxy>
#include <QObject>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace korvel::panel {

// Sees every request before it is sent, every reply the status acceptance let through, and every failure.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    // May change the request. A thrown HttpFailure fails it without reaching the error interceptors.
    virtual QCoro::Task<> onRequest(RequestOptions& request);
    // A thrown HttpFailure fails the reply without reaching the error interceptors.
    virtual QCoro::Task<> onResponse(HttpResponse& response);
    // A reply resolves the failed request; none passes the failure on; a throw replaces it.
    virtual QCoro::Task<std::optional<HttpResponse>> onError(const HttpFailure& failure);
};

// "DIRECT", or "PROXY host:port" (several directives separated by ';': the first one counts).
using ProxyLookup = std::function<QString(const QUrl& url)>;
// Whether a certificate that failed verification is accepted for the host.
using CertificateRule = std::function<bool(const QString& host)>;

QNetworkProxy proxyFromDirective(const QString& directive);

// Whether a finished reply holds fewer body bytes than its Content-Length promised: Qt ends a reply whose
// connection it saw closed before it read the body as complete. A compressed body is counted after Qt inflated
// it, so only an uncompressed one can be judged.
bool replyCutShort(const HttpHeaders& headers, qsizetype bodyBytes, int status, const QByteArray& method);

struct HttpClientOptions {
    QString baseUrl;
    HttpHeaders headers;
    // Limits in milliseconds; 0 means none.
    qint64 connectTimeoutMs = 0;
    qint64 sendTimeoutMs = 0;
    qint64 receiveTimeoutMs = 0;
    bool followRedirects = true;
    int maxRedirects = 5;
    StatusAcceptance acceptance = StatusAcceptance::success;
    // A reply announced or grown larger fails with kind unknown and the text of responseDataTooLarge (or
    // tooLargeText when set) as its cause. A compressed body counts as it inflates.
    std::optional<qint64> maxResponseBytes;
    std::optional<QString> tooLargeText;
};

class HttpClient : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~HttpClient() override;

    HttpClientOptions& options() { return _options; }
    const HttpClientOptions& options() const { return _options; }
    Clock& clock() const { return _clock; }

    // None: every request goes direct.
    void setProxyLookup(ProxyLookup lookup) { _proxyLookup = std::move(lookup); }
    // None: every certificate must verify.
    void setCertificateRule(CertificateRule rule) { _certificateRule = std::move(rule); }
    const CertificateRule& certificateRule() const { return _certificateRule; }
    // Not owned; must outlive the client. Interceptors run in the order added.
    void addInterceptor(HttpInterceptor* interceptor) { _interceptors.append(interceptor); }

    // The request with every unset option taken from the base options.
    RequestOptions compose(RequestOptions request) const;

    QCoro::Task<HttpResponse> fetch(RequestOptions request);
    // As fetch, but a failure skips the error interceptors: for replays that an error interceptor sends itself.
    QCoro::Task<HttpResponse> replay(RequestOptions request);

private:
    struct Exchange;
    class ProxyFactory;

    QCoro::Task<HttpResponse> run(RequestOptions request, bool handErrors);
    QCoro::Task<HttpResponse> transmit(const RequestOptions& request);
    QCoro::Task<Exchange> exchange(const QUrl& url, const QByteArray& method, const HttpHeaders& headers,
                                   const QByteArray& body, const RequestOptions& request);

    Clock& _clock;
    HttpClientOptions _options;
    ProxyLookup _proxyLookup;
    CertificateRule _certificateRule;
    QList<HttpInterceptor*> _interceptors;
    QNetworkAccessManager* _manager; // owned (child)
};

} // namespace korvel::panel
