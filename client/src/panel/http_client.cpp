/*
 * Sends HTTP requests over Qt's network manager and turns every outcome into either an
 * HttpResponse or a thrown HttpFailure. A request is first filled up from the client's defaults
 * and passed through the interceptors, then sent hop by hop, with redirects followed here rather
 * than by Qt. Each hop collects status, headers, body and the reason for any abort in one
 * Exchange, which is then translated into a failure or a response. Time limits, cancellation and
 * the size limit all end a transfer by a queued abort, after noting their reason.
 */
#include "panel/http_client.h"

#include "panel/panel_texts.h"
#include "panel/phase_timer.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslError>

namespace korvel::panel {

QCoro::Task<> HttpInterceptor::onRequest(RequestOptions&) { co_return; }

QCoro::Task<> HttpInterceptor::onResponse(HttpResponse&) { co_return; }

// No value means that the failure was not resolved: run() asks the next interceptor and throws the
// failure when none supplies a response.
QCoro::Task<std::optional<HttpResponse>> HttpInterceptor::onError(const HttpFailure&) { co_return std::nullopt; }

QNetworkProxy proxyFromDirective(const QString& directive)
{
    const QString first = directive.section(u';', 0, 0).trimmed();
    if (first.startsWith(QStringLiteral("PROXY "), Qt::CaseInsensitive)) {
        const QString address = first.mid(6).trimmed();
        // The last colon separates the port, so colons inside the host part stay with the host.
        const qsizetype colon = address.lastIndexOf(u':');
        bool ok = false;
        const int port = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
        if (ok && port > 0 && port < 65536) {
            return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), static_cast<quint16>(port));
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// Asks the client's lookup for every request the manager sends.
class HttpClient::ProxyFactory : public QNetworkProxyFactory {
public:
    explicit ProxyFactory(const HttpClient* client) : _client(client) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        // An explicit NoProxy, so that without a lookup the request goes out directly.
        if (!_client->_proxyLookup) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        // The list holds a single proxy, so Qt has no alternative to turn to when that one fails.
        // Asking for each query lets a change of route take effect without rebuilding the manager.
        return {proxyFromDirective(_client->_proxyLookup(query.url()))};
    }

private:
    const HttpClient* _client;
};

// Everything one hop leaves behind. The flags record why this side ended the transfer, because Qt
// reports such an abort merely as a cancelled operation.
struct HttpClient::Exchange {
    // Stays -1 when no HTTP status arrived, which failureOf treats as a failure even if Qt names
    // no error.
    int status = -1;
    HttpHeaders headers;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    std::optional<HttpFailureKind> expired;
    bool cancelled = false;
    bool tooLarge = false;
    bool undecodable = false;
    bool certificateRefused = false;
    // Separates a connection that never produced a reply from one that broke after the reply had
    // begun.
    bool headersSeen = false;
};

namespace {

// What the network thread may hold of a bounded reply before the body read here takes it: without a bound it
// reads on and keeps everything, however little of it this side has taken, and a refusal reaches it only late.
constexpr qint64 kBoundedReadBufferBytes = 256 * 1024;
// What one read of a bounded reply takes: Qt inflates a compressed body as it is read, so one readAll could inflate
// a small body into gigabytes.
constexpr qint64 kBoundedReadPieceBytes = 64 * 1024;

// Whether Qt's failure to inflate a body is its refusal past the safety threshold. Qt 6.4 clears the text of every
// inflate failure before it reports it (and drops the body's length), so there a damaged body cannot be told from
// one refused: both count as refused, the safe side.
bool exceededInflateThreshold(const QString& errorString)
{
    return errorString.contains(QLatin1String("decompressedSafetyCheckThreshold"))
           || errorString.trimmed() == QLatin1String("Decompression failed:");
}

// Judges the status alone, after transport failures and followed redirects have been dealt with.
// belowServerError lets 404 through as a normal response but not 500.
bool accepts(StatusAcceptance acceptance, int status)
{
    switch (acceptance) {
    case StatusAcceptance::success:
        return status >= 200 && status < 300;
    case StatusAcceptance::belowServerError:
        return status < 500;
    case StatusAcceptance::any:
        return true;
    }
    return false;
}

// A null becomes an empty value, so its key is still sent, as "key=".
QByteArray formText(const Json& value)
{
    if (value.is_null()) {
        return {};
    }
    return jsonValueText(value).toUtf8();
}

// An array repeats its key once per element: "id" with the elements a and b gives "id=a&id=b", and
// an empty array adds nothing. Keys and values are percent-encoded, so a "&" or "=" inside them
// cannot be taken for a separator.
QByteArray encodeForm(const Json& data)
{
    QByteArray out;
    auto add = [&out](const std::string& key, const Json& value) {
        if (!out.isEmpty()) {
            out += '&';
        }
        out += QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' + QUrl::toPercentEncoding(formText(value));
    };
    for (const auto& [key, value] : data.items()) {
        if (value.is_array()) {
            for (const Json& element : value) {
                add(key, element);
            }
        } else {
            add(key, value);
        }
    }
    return out;
}

// Only the start is compared, so a content type followed by parameters such as a charset still
// counts as a form.
bool isForm(const HttpHeaders& headers)
{
    return QString::fromLatin1(headers.value("Content-Type").value_or(QByteArray()))
        .startsWith(kFormContentType, Qt::CaseInsensitive);
}

// The order of the cases matters: a string is sent as it stands, even under a form content type,
// and only an object is form-encoded. Other data, such as an array under that content type, goes
// out as JSON.
QByteArray encodeBody(const RequestOptions& request)
{
    if (!request.data || request.data->is_null()) {
        return {};
    }
    if (request.data->is_string()) {
        return qstr(*request.data).toUtf8();
    }
    if (isForm(request.headers) && request.data->is_object()) {
        return encodeForm(*request.data);
    }
    return dumpJsonBytes(*request.data);
}

Json decodeData(const QByteArray& body, ResponseType type)
{
    switch (type) {
    // The bytes are not copied into the decoded data; callers read them from the response's body.
    case ResponseType::bytes:
        return nullptr;
    case ResponseType::plain:
        return QString::fromUtf8(body).toStdString();
    case ResponseType::json:
        break;
    }
    if (body.isEmpty()) {
        return nullptr;
    }
    // Parsing is told not to throw. A body that is not JSON, such as an HTML error page, comes
    // back as a string, so callers have to check the type before they look for keys.
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded()) {
        return QString::fromUtf8(body).toStdString();
    }
    return parsed;
}

QString timeoutMessage(HttpFailureKind kind, qint64 ms)
{
    const QString phase = kind == HttpFailureKind::connectionTimeout ? QStringLiteral("connecting")
                          : kind == HttpFailureKind::sendTimeout     ? QStringLiteral("sending the request")
                                                                     : QStringLiteral("receiving the reply");
    return QStringLiteral("The request took longer than %1 ms while %2").arg(ms).arg(phase);
}

bool isRedirect(int status)
{
    // Other 3xx statuses, 304 among them, are not followed even with a Location and go on to the
    // acceptance test.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors of the connection itself (Qt's network-layer and proxy codes).
bool isConnectionError(QNetworkReply::NetworkError error) { return error > 0 && error < 200; }
// A reply that could not be read (Qt also reports some statuses, 400 among them, as protocol errors).
bool isBrokenReply(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

// The order of the tests is the rule here: reasons noted on this side come before Qt's error code,
// which for an abort is only OperationCanceledError. A receive timeout is thus reported as a
// timeout, and a cancellation wins if both were noted. HTTP error statuses such as 404 yield no
// failure here and are left to the acceptance test. As a template it need not name HttpClient's
// nested type.
template <class Exchange>
std::optional<HttpFailure> failureOf(const Exchange& ex, const RequestOptions& request,
                                     const std::optional<QString>& tooLargeText)
{
    if (ex.cancelled) {
        return HttpFailure(HttpFailureKind::cancel, request, QStringLiteral("The request was cancelled"));
    }
    if (ex.expired) {
        // The limits can be read directly because compose() has given each of them a value.
        const qint64 ms = *ex.expired == HttpFailureKind::connectionTimeout ? *request.connectTimeoutMs
                          : *ex.expired == HttpFailureKind::sendTimeout     ? *request.sendTimeoutMs
                                                                            : *request.receiveTimeoutMs;
        return HttpFailure(*ex.expired, request, timeoutMessage(*ex.expired, ms));
    }
    if (ex.tooLarge) {
        return HttpFailure(HttpFailureKind::unknown, request, {},
                           tooLargeText.value_or(texts().responseDataTooLarge()));
    }
    if (ex.undecodable) {
        return HttpFailure(HttpFailureKind::unknown, request, ex.errorString);
    }
    // Must come before the connection test: a refused certificate ends as Qt's handshake error,
    // which lies in the same range as connection errors.
    if (ex.certificateRefused) {
        return HttpFailure(HttpFailureKind::badCertificate, request,
                           QStringLiteral("The server's certificate was not accepted"), ex.errorString);
    }
    // OperationCanceledError also lies in the connection range, so testing it later would report
    // an aborted request as an unreachable server.
    if (ex.error == QNetworkReply::OperationCanceledError) {
        return HttpFailure(HttpFailureKind::cancel, request, QStringLiteral("The request was aborted"));
    }
    if (isConnectionError(ex.error)) {
        // Cut after the reply began: the reply is lost, but the cause is still the connection.
        return HttpFailure(ex.headersSeen ? HttpFailureKind::unknown : HttpFailureKind::connectionError, request,
                           ex.errorString, SocketFailure{ex.errorString});
    }
    if (isBrokenReply(ex.error) || ex.status < 0) {
        return HttpFailure(HttpFailureKind::unknown, request, ex.errorString);
    }
    return std::nullopt;
}

} // namespace

// True when fewer bytes arrived than announced: 600 with a Content-Length of 1000. A missing or
// unreadable length proves nothing and gives false.
bool replyCutShort(const HttpHeaders& headers, qsizetype bodyBytes, int status, const QByteArray& method)
{
    // These replies carry no body, though their headers may state the length that a full reply
    // would have.
    if (method == "HEAD" || status == 204 || status == 304) {
        return false;
    }
    const QByteArray encoding = headers.value("Content-Encoding").value_or(QByteArray()).trimmed();
    // Content-Length counts the encoded bytes, while the body here has already been inflated, so
    // the two numbers cannot be compared.
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        return false;
    }
    bool ok = false;
    const qint64 declared = headers.value("Content-Length").value_or(QByteArray()).trimmed().toLongLong(&ok);
    return ok && bodyBytes < declared;
}

HttpClient::HttpClient(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _manager(new QNetworkAccessManager(this))
{
    // The manager takes ownership of the factory and is itself a child of this client, so the
    // factory's plain pointer refers to its owner.
    _manager->setProxyFactory(new ProxyFactory(this));
}

HttpClient::~HttpClient() = default;

// Fills what the request leaves open and keeps what it sets. Afterwards the timeouts, redirect
// settings and acceptance all have values, which transmit(), exchange() and failureOf() rely on
// when they dereference them.
RequestOptions HttpClient::compose(RequestOptions request) const
{
    if (!request.baseUrl) {
        request.baseUrl = _options.baseUrl;
    }
    HttpHeaders headers = _options.headers;
    // Request headers are applied over the defaults, and an explicit contentType comes last, so it
    // wins over a Content-Type from either.
    for (const auto& [name, value] : request.headers.entries()) {
        headers.set(name, value);
    }
    if (request.contentType) {
        headers.set("Content-Type", request.contentType->toLatin1());
    }
    request.headers = std::move(headers);
    request.connectTimeoutMs = request.connectTimeoutMs.value_or(_options.connectTimeoutMs);
    request.sendTimeoutMs = request.sendTimeoutMs.value_or(_options.sendTimeoutMs);
    request.receiveTimeoutMs = request.receiveTimeoutMs.value_or(_options.receiveTimeoutMs);
    request.followRedirects = request.followRedirects.value_or(_options.followRedirects);
    request.maxRedirects = request.maxRedirects.value_or(_options.maxRedirects);
    request.acceptance = request.acceptance.value_or(_options.acceptance);
    return request;
}

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions request) { return run(std::move(request), true); }

// Differs from fetch() only in that failures skip onError. An interceptor that sends a request
// again from its onError can use it without entering the error handlers a second time; onRequest
// and onResponse still run.
QCoro::Task<HttpResponse> HttpClient::replay(RequestOptions request) { return run(std::move(request), false); }

QCoro::Task<HttpResponse> HttpClient::run(RequestOptions request, bool handErrors)
{
    request = compose(std::move(request));
    for (HttpInterceptor* interceptor : _interceptors) {
        // Interceptors work on the same request one after another, so a later one sees the changes
        // of those before it. An exception thrown here leaves run() directly and does not reach
        // onError.
        co_await interceptor->onRequest(request);
    }
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    try {
        response = co_await transmit(request);
    } catch (const HttpFailure& f) {
        // The failure is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and onError has to be awaited.
        failure = f;
    }
    if (response) {
        for (HttpInterceptor* interceptor : _interceptors) {
            co_await interceptor->onResponse(*response);
        }
        co_return std::move(*response);
    }
    if (handErrors) {
        for (HttpInterceptor* interceptor : _interceptors) {
            // The first interceptor to supply a response ends the matter: the rest are not asked,
            // and that response is not passed through onResponse here.
            std::optional<HttpResponse> resolved = co_await interceptor->onError(*failure);
            if (resolved) {
                co_return std::move(*resolved);
            }
        }
    }
    throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::transmit(const RequestOptions& request)
{
    QUrl url = request.uri();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        throw HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("No host specified in the address"));
    }
    // A token cancelled beforehand will not signal again for this request, so its state is checked
    // before anything is sent.
    if (request.cancelToken && request.cancelToken->isCancelled()) {
        throw HttpFailure(HttpFailureKind::cancel, request, QStringLiteral("The request was cancelled"));
    }
    QByteArray method = request.method.toUpper().toLatin1();
    QByteArray body = encodeBody(request);
    // A working copy for the hops; the request handed back in the response or failure keeps its
    // original headers.
    HttpHeaders headers = request.headers;
    for (int hop = 0;; ++hop) {
        const Exchange ex = co_await exchange(url, method, headers, body, request);
        if (std::optional<HttpFailure> failure = failureOf(ex, request, _options.tooLargeText)) {
            throw *failure;
        }
        const std::optional<QByteArray> location = ex.headers.value("Location");
        if (*request.followRedirects && isRedirect(ex.status) && location) {
            // The count excludes the first request: with a limit of 5, hops 0 to 4 may redirect
            // and a redirect answered to hop 5 fails, after six requests in all.
            if (hop >= *request.maxRedirects) {
                throw HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("Redirect limit exceeded"));
            }
            // Location may be relative, so it is resolved against the address of the current hop,
            // not of the first one.
            const QUrl next = url.resolved(QUrl::fromEncoded(*location));
            // A request that began or arrived on https must not continue in clear text; the step
            // from http to https is allowed.
            if (url.scheme().toLower() == u"https" && next.scheme().toLower() != u"https") {
                throw HttpFailure(HttpFailureKind::unknown, request, QStringLiteral("Insecure redirect refused"));
            }
            // Credentials belong to the origin they were meant for. Once removed they stay away
            // for later hops, even if one of those leads back to the first origin.
            if (originOf(next) != originOf(url)) {
                headers.remove("Authorization");
                headers.remove("Cookie");
            }
            // These cases go on as a GET without a body. 307 and 308 repeat the method and body
            // unchanged, as does a 301 or 302 answer to a method other than POST.
            if ((ex.status == 303 && method != "HEAD")
                || ((ex.status == 301 || ex.status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
            }
            url = next;
            continue;
        }
        HttpResponse response{ex.status, ex.headers, ex.body, decodeData(ex.body, request.responseType), request, url};
        if (!accepts(*request.acceptance, ex.status)) {
            // The failure carries the whole response, so a handler can still read the status and
            // the server's error body.
            throw HttpFailure(HttpFailureKind::badResponse, request,
                              QStringLiteral("Bad response: HTTP %1").arg(ex.status), {}, std::move(response));
        }
        co_return response;
    }
}

QCoro::Task<HttpClient::Exchange> HttpClient::exchange(const QUrl& url, const QByteArray& method,
                                                       const HttpHeaders& headers, const QByteArray& body,
                                                       const RequestOptions& request)
{
    QNetworkRequest nr(url);
    for (const auto& [name, value] : headers.entries()) {
        // After a redirect has turned a POST into a GET, the old content type would describe a
        // body that is no longer sent.
        if (body.isEmpty() && name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            continue;
        }
        nr.setRawHeader(name, value);
    }
    // transmit() follows redirects itself, to apply its limit, the https rule and the removal of
    // credentials. The cookie settings keep the manager's own jar out, so only cookies in the
    // given headers are sent.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (_options.maxResponseBytes) {
        // Qt inflates a compressed body on arrival to count it: stopped at the limit, a small body that inflates to
        // gigabytes is refused at once (and a large one that compresses well is not refused below the limit by
        // Qt's own default).
        nr.setDecompressedSafetyCheckThreshold(*_options.maxResponseBytes);
    }

    QNetworkReply* reply = nullptr;
    if (method == "GET") {
        reply = _manager->get(nr);
    } else if (method == "HEAD") {
        reply = _manager->head(nr);
    } else {
        reply = _manager->sendCustomRequest(nr, method, body);
    }
    // The reply may be deleted while this coroutine waits; the guard then becomes null, and the
    // code after the wait must not touch the raw pointer.
    const QPointer<QNetworkReply> guard(reply);
    if (_options.maxResponseBytes) {
        reply->setReadBufferSize(kBoundedReadBufferBytes);
    }
    auto state = std::make_shared<Exchange>();
    // Aborting from inside one of the reply's own signals would resume this coroutine there; queue it instead.
    auto abortLater = [guard] {
        if (guard) {
            QMetaObject::invokeMethod(guard, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    // The timer reports which phase ran out. The kind is noted before the abort is queued, so that
    // it is known by the time the reply finishes.
    PhaseTimer phases(_clock, {*request.connectTimeoutMs, *request.sendTimeoutMs, *request.receiveTimeoutMs},
                      [state, abortLater](HttpFailureKind kind) {
                          state->expired = kind;
                          abortLater();
                      });
    const std::optional<qint64> limit = _options.maxResponseBytes;
    auto refuseTooLarge = [state, abortLater] {
        state->tooLarge = true;
        abortLater();
    };
    // Takes what has arrived, in pieces when bounded; false once the body is past the limit.
    auto takeBody = [state, reply, limit] {
        if (!limit) {
            state->body += reply->readAll();
            return true;
        }
        // Qt counts an inflated body ahead of the reads.
        if (state->body.size() + reply->bytesAvailable() > *limit) {
            state->body.clear();
            return false;
        }
        // Checking after each piece limits the overshoot to one piece of 64 KiB, even where the
        // count of available bytes gave no warning.
        for (QByteArray piece = reply->read(kBoundedReadPieceBytes); !piece.isEmpty();
             piece = reply->read(kBoundedReadPieceBytes)) {
            state->body += piece;
            if (state->body.size() > *limit) {
                state->body.clear();
                return false;
            }
        }
        return true;
    };

    connect(reply, &QNetworkReply::encrypted, reply, [&phases] { phases.connected(); });
    connect(reply, &QNetworkReply::uploadProgress, reply, [&phases](qint64 sent, qint64) {
        // A report of zero bytes does not show that a connection exists. Plain http has no
        // encrypted signal, so upload progress or the sent request is what ends its connecting
        // phase.
        if (sent > 0) {
            phases.connected();
            phases.sendProgress();
        }
    });
    connect(reply, &QNetworkReply::requestSent, reply, [&phases] {
        phases.connected();
        phases.sent();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&phases, state, reply, limit, refuseTooLarge] {
        phases.received();
        state->headersSeen = true;
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        // An announced length past the limit is refused before the body is read. A missing or
        // false length is caught by takeBody instead.
        if (limit && ok && length > *limit) {
            refuseTooLarge();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [&phases, state, reply, refuseTooLarge, takeBody] {
        phases.received();
        if (state->tooLarge || state->undecodable) {
            // Skipping would inflate a compressed body for nothing; the queued abort drops it.
            return;
        }
        if (!takeBody()) {
            refuseTooLarge();
        }
    });
    connect(reply, &QNetworkReply::errorOccurred, reply,
            [state, reply, refuseTooLarge, abortLater](QNetworkReply::NetworkError error) {
                // A body Qt could not inflate: with a bounded read buffer Qt then never finishes the reply.
                // (Qt reports some refusals by status with this code too.)
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const bool decoding = error == QNetworkReply::UnknownContentError && status < 400
                                      && reply->hasRawHeader("Content-Encoding");
                if (!decoding || state->tooLarge) {
                    return;
                }
                if (exceededInflateThreshold(reply->errorString())) {
                    state->body.clear();
                    refuseTooLarge();
                } else {
                    state->undecodable = true;
                    // The text is saved now, because the queued abort replaces the reply's error
                    // text; the code after the wait leaves a saved one alone.
                    state->errorString = reply->errorString();
                    abortLater();
                }
            });
    // The rule decides by host, and its consent ignores all the errors reported here. Otherwise Qt
    // ends the handshake, and the flag lets failureOf name the certificate rather than a lost
    // connection.
    connect(reply, &QNetworkReply::sslErrors, reply, [this, state, reply](const QList<QSslError>& errors) {
        if (_certificateRule && _certificateRule(reply->url().host())) {
            reply->ignoreSslErrors(errors);
        } else {
            state->certificateRefused = true;
        }
    });
    if (request.cancelToken) {
        // The reply is the context object, so the connection ends with it and a token shared by
        // many requests does not gather handlers.
        connect(request.cancelToken.get(), &CancelToken::cancelled, reply, [state, abortLater] {
            state->cancelled = true;
            abortLater();
        });
    }

    phases.start();
    co_await reply;
    phases.stop();

    if (guard) {
        // Collects what arrived after the last readyRead. An aborted reply is closed and has
        // nothing to read. The transfer is over at this point, so going past the limit only needs
        // the flag, not an abort.
        if (!state->tooLarge && !state->undecodable && reply->isOpen() && !takeBody()) {
            state->tooLarge = true;
        }
        state->error = reply->error();
        if (!state->undecodable) {
            state->errorString = reply->errorString();
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        state->status = status.isValid() ? status.toInt() : -1;
        if (state->error == QNetworkReply::UnknownContentError && state->status < 400 && !state->tooLarge
            && reply->hasRawHeader("Content-Encoding")) {
            // A body Qt could not inflate, whole: not an answer.
            state->undecodable = true;
        }
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            state->headers.set(name, value);
        }
        // Only an exchange that looks successful is tested, so a more exact error is not
        // overwritten. The substituted code lies in the connection range; as the headers were
        // seen, failureOf reports it as unknown, not as an unreachable server.
        if (state->error == QNetworkReply::NoError && !state->tooLarge
            && replyCutShort(state->headers, state->body.size(), state->status, method)) {
            // Qt may end a reply the server cut as if it were whole.
            state->error = QNetworkReply::RemoteHostClosedError;
            state->errorString = QStringLiteral("The connection closed before the whole reply arrived");
        }
        // Only the watchers made here, which hold this frame: an abort resumes this coroutine from inside
        // QNetworkReply::abort(), which then still has to tell the network thread to drop the transfer.
        QObject::disconnect(reply, nullptr, reply, nullptr);
        // Deletion waits for the event loop, because this code may be running inside one of the
        // reply's own calls.
        reply->deleteLater();
    } else {
        // A reply that vanished during the wait counts as aborted, which failureOf reports as a
        // cancellation unless another reason was noted first.
        state->error = QNetworkReply::OperationCanceledError;
    }
    co_return std::move(*state);
}

} // namespace korvel::panel
