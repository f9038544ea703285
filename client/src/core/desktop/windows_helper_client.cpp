/*
 * Talks to the local helper service over HTTP: a ping tells whether it is ready, and two POST
 * requests start and stop a core session. readiness() reports every refusal as a return value and
 * optionally logs the reason, while start() and stop() throw WindowsHelperException with a code.
 * Both of them check the session id and who holds the port before anything is sent, then validate
 * the reply field by field. The core's digest is read through an option and kept once found.
 */
#include "core/desktop/windows_helper_client.h"

#include "util/common_print.h"
#include "panel/http_client.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace korvel::core {

using panel::HttpFailure;
using panel::HttpResponse;
using panel::RequestOptions;

namespace {

constexpr const char* kProtocolHeader = "x-quillon-helper-protocol";
constexpr const char* kProtocolVersion = "6";

// The pointer leads into the given object and is valid only as long as that object lives; null
// means that the key is absent.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts null, so the result of member() can be passed straight in without a separate check for a
// missing key.
bool isText(const Json* value) { return value && value->is_string(); }

// The reply body when it is a JSON object; null otherwise.
Json bodyObject(const QByteArray& body)
{
    // Broken JSON and valid JSON of another kind, such as a list, both give null, so callers need
    // only one test.
    try {
        Json value = parseJson(body);
        return value.is_object() ? value : Json();
    } catch (const std::exception&) {
        return Json();
    }
}

// The body as JSON for details: the object, else the text.
Json bodyDetails(const HttpResponse& response)
{
    return response.data.is_null() ? jsonFrom(response.text()) : response.data;
}

RequestOptions postJson(const QString& path, Json body)
{
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.data = std::move(body);
    request.contentType = panel::kJsonContentType;
    // Replies outside 2xx surface as HttpFailure and go through the catch blocks of start() and
    // stop(). A 204 passes here and is turned down by requireObjectReply.
    request.acceptance = panel::StatusAcceptance::success;
    return request;
}

// The checks every 2xx reply of /start and /stop goes through: 200 with a JSON object, else the failure.
const Json& requireObjectReply(const HttpResponse& response, const QString& route)
{
    // Returns a reference into the response, which must therefore outlive every use of the reply.
    if (response.statusCode == 200 && response.data.is_object()) {
        return response.data;
    }
    if (response.statusCode == 200) {
        throw WindowsHelperException(QStringLiteral("invalidResponse"),
                                     QStringLiteral("Helper returned an invalid %1 response").arg(route),
                                     bodyDetails(response));
    }
    throw WindowsHelperException(QStringLiteral("unexpectedStatus"),
                                 QStringLiteral("Helper %1 returned HTTP %2").arg(route).arg(response.statusCode),
                                 bodyDetails(response));
}

// An HTTP failure whose reply carries the helper's error object keeps the helper's code.
WindowsHelperException fromHttpFailure(const HttpFailure& failure, const QString& route)
{
    if (failure.response()) {
        const Json body = bodyObject(failure.response()->body);
        // Code and message must both be text. With either one missing, the reply counts as a plain
        // transport error.
        if (!body.is_null() && isText(member(body, "code")) && isText(member(body, "message"))) {
            const Json* details = member(body, "details");
            return WindowsHelperException(qstr(body["code"]), qstr(body["message"]), details ? *details : Json());
        }
    }
    return WindowsHelperException(QStringLiteral("transportError"),
                                  QStringLiteral("Helper %1 request failed").arg(route),
                                  jsonFrom(QString::fromUtf8(failure.what())));
}

// The port may have changed hands since the readiness check: a session id and pipe address are only ever sent to
// the installed helper service.
void requireInstalledHelper(const std::function<bool()>& listenerIsInstalledHelper, const QString& route)
{
    // Asked again for each request instead of relying on an earlier readiness() result.
    if (!listenerIsInstalledHelper()) {
        throw WindowsHelperException(
            QStringLiteral("transportError"), QStringLiteral("Helper %1 request failed").arg(route),
            jsonFrom(QStringLiteral("helper port is not held by the installed helper service")));
    }
}

void requireSessionId(const QString& sessionId)
{
    if (!isCoreSessionId(sessionId)) {
        throw WindowsHelperException(QStringLiteral("invalidSessionId"),
                                     QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
    }
}

} // namespace

WindowsHelperException::WindowsHelperException(QString code, QString message, Json details)
    : Error(QStringLiteral("WindowsHelperException(%1, %2, %3)").arg(code, message, jsonValueText(details))),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details))
{
}

bool isCoreSessionId(const QString& text)
{
    // Anchored at both ends, so the whole text must match: 32 digits of 4 bits make 128 bits.
    // Upper-case letters, 31 digits or a trailing line break are refused. The pattern is static
    // and compiled once.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    return pattern.match(text).hasMatch();
}

bool sameWindowsPath(const QString& a, const QString& b)
{
    // Works on a copy of each path: "C:/Apps/H.exe" and "c:\apps\h.exe" both become the latter.
    const auto fold = [](QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')).toCaseFolded(); };
    return fold(a) == fold(b);
}

WindowsHelperClient::WindowsHelperClient(Options options, Clock& clock)
    : _options(std::move(options)), _clock(clock), _http(std::make_unique<panel::HttpClient>(clock))
{
    panel::HttpClientOptions& http = _http->options();
    http.baseUrl = _options.baseUrl;
    http.connectTimeoutMs = kHelperConnectTimeoutMs;
    http.receiveTimeoutMs = _options.receiveTimeoutMs;
    // A redirect would carry the request to another address; this way a 3xx reply is judged by its
    // status like any other.
    http.followRedirects = false;
    // No proxy lookup is set: the helper is always reached directly.
}

WindowsHelperClient::~WindowsHelperClient() = default;

QString WindowsHelperClient::expectedCoreSha256()
{
    // Only a digest that was found is kept. While it is missing, each call reads it again, so a
    // manifest that appears later is picked up without a new client.
    if (_coreSha256.isEmpty()) {
        _coreSha256 = _options.readCoreSha256().value_or(QString());
    }
    return _coreSha256;
}

QCoro::Task<WindowsHelperReadiness> WindowsHelperClient::readiness(std::optional<qint64> timeoutMs, bool logFailure)
{
    // A time limit already used up means not ready, without a request and without a log line.
    if (timeoutMs && *timeoutMs <= 0) {
        co_return WindowsHelperReadiness::notReady;
    }
    const auto log = [logFailure](const QString& text) {
        if (logFailure) {
            CommonPrint::log(text, LogLevel::warning);
        }
    };
    // Shared between this coroutine and the timer's callback, so the token exists for whichever of
    // them uses it last.
    const auto cancel = std::make_shared<panel::CancelToken>();
    std::unique_ptr<TimerHandle> deadline;
    if (timeoutMs) {
        // Started before the digest is read, so the time spent on that counts against the limit
        // too. Without a limit only the client's own connect and receive timeouts apply.
        deadline = _clock.schedule(*timeoutMs, [cancel] { cancel->cancel(); });
    }
    const QString digest = expectedCoreSha256();
    if (digest.isEmpty()) {
        log(QStringLiteral("Core manifest is missing or invalid"));
        co_return WindowsHelperReadiness::manifestMissing;
    }

    RequestOptions request;
    request.path = QStringLiteral("/ping");
    request.query = {{QStringLiteral("coreSha256"), digest}};
    // Any status is taken as a reply, because 409 has a meaning of its own below. The body is
    // fetched as bytes so that broken UTF-8 can be detected here.
    request.acceptance = panel::StatusAcceptance::any;
    request.responseType = panel::ResponseType::bytes;
    request.cancelToken = cancel;
    HttpResponse response;
    try {
        response = co_await _http->fetch(request);
    } catch (const std::exception& e) {
        // The cancelled token separates the deadline from other failures, such as a refused
        // connection, whose own text is logged.
        const QString reason =
            cancel->isCancelled() ? QStringLiteral("helper ping deadline exceeded") : QString::fromUtf8(e.what());
        log(QStringLiteral("helper ping failed: ") + reason);
        co_return WindowsHelperReadiness::notReady;
    }
    const auto header = response.headers.value(kProtocolHeader);
    const QString protocol = header ? QString::fromLatin1(*header) : QStringLiteral("null");
    // A missing header counts as a mismatch and is shown as "null" in the log.
    const bool currentProtocol = header && *header == kProtocolVersion;

    if (response.statusCode == 200) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString body = decoder(response.body);
        // The error state is known only after the decoding above has run, so the order of these
        // two steps matters.
        if (decoder.hasError()) {
            log(QStringLiteral("helper ping returned invalid response"));
        } else if (!currentProtocol) {
            log(QStringLiteral("helper protocol mismatch: ") + protocol);
        } else if (!sameWindowsPath(body.trimmed(), _options.helperPath())) {
            log(QStringLiteral("helper executable path mismatch"));
        } else if (!_options.listenerIsInstalledHelper()) {
            // Whatever answered is not the installed service: another program may hold the port.
            log(QStringLiteral("helper port is not held by the installed helper service"));
        } else {
            co_return WindowsHelperReadiness::ready;
        }
        co_return WindowsHelperReadiness::notReady;
    }
    if (response.statusCode == 409) {
        const Json body = bodyObject(response.body);
        const Json* code = body.is_null() ? nullptr : member(body, "code");
        // 409 has several causes. The code in the body names a digest mismatch; without it, a
        // reply of the current protocol is taken as a core file that the helper could not access.
        if (isText(code) && *code == "coreSha256Mismatch") {
            log(QStringLiteral("Helper Core SHA256 mismatch"));
        } else if (currentProtocol) {
            log(QStringLiteral("helper could not access the Core executable"));
        } else {
            log(QStringLiteral("helper returned an unrecognized conflict (protocol %1)").arg(protocol));
        }
        co_return WindowsHelperReadiness::notReady;
    }
    log(QStringLiteral("helper ping returned HTTP %1 (protocol %2)").arg(response.statusCode).arg(protocol));
    co_return WindowsHelperReadiness::notReady;
}

QCoro::Task<HelperStartResponse> WindowsHelperClient::start(QString address, QString sessionId)
{
    requireSessionId(sessionId);
    const QString route = QStringLiteral("start");
    requireInstalledHelper(_options.listenerIsInstalledHelper, route);
    try {
        const RequestOptions request = postJson(
            QStringLiteral("/start"), {{"address", address.toStdString()}, {"sessionId", sessionId.toStdString()}});
        const HttpResponse response = co_await _http->fetch(request);
        const Json& reply = requireObjectReply(response, route);
        const Json* id = member(reply, "sessionId");
        const Json* pid = member(reply, "pid");
        // The reply must repeat the session id that was sent, so an answer about another session
        // is not accepted. The pid must be a positive integer: "12" as text, 12.5 and 0 all fail.
        if (!isText(id) || qstr(*id) != sessionId || !pid || !pid->is_number_integer() || pid->get<qint64>() <= 0) {
            throw WindowsHelperException(QStringLiteral("invalidResponse"),
                                         QStringLiteral("Helper returned an invalid start response"));
        }
        co_return HelperStartResponse{sessionId, pid->get<qint64>()};
    } catch (const WindowsHelperException&) {
        // This handler has to stand before the general one, which would replace the specific code
        // with transportError.
        throw;
    } catch (const HttpFailure& failure) {
        throw fromHttpFailure(failure, route);
    } catch (const std::exception& e) {
        throw WindowsHelperException(QStringLiteral("transportError"),
                                     QStringLiteral("Unable to start Core through Helper"),
                                     jsonFrom(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<HelperStopResponse> WindowsHelperClient::stop(QString sessionId)
{
    requireSessionId(sessionId);
    const QString route = QStringLiteral("stop");
    requireInstalledHelper(_options.listenerIsInstalledHelper, route);
    try {
        const RequestOptions request = postJson(QStringLiteral("/stop"), {{"sessionId", sessionId.toStdString()}});
        const HttpResponse response = co_await _http->fetch(request);
        const Json& reply = requireObjectReply(response, route);
        const Json* id = member(reply, "sessionId");
        const Json* stopped = member(reply, "stopped");
        const Json* reason = member(reply, "reason");
        // Two shapes are valid: stopped true with no reason or a null one, and stopped false with
        // the reason "notRunning". False with any other reason, or true with a text reason, is an
        // invalid response.
        const bool valid =
            isText(id) && qstr(*id) == sessionId && stopped && stopped->is_boolean()
            && (stopped->get<bool>() ? (!reason || reason->is_null()) : (isText(reason) && *reason == "notRunning"));
        if (!valid) {
            throw WindowsHelperException(QStringLiteral("invalidResponse"),
                                         QStringLiteral("Helper returned an invalid stop response"));
        }
        // A session that was not running is a normal result with false, not an exception.
        co_return HelperStopResponse{stopped->get<bool>()};
    } catch (const WindowsHelperException&) {
        throw;
    } catch (const HttpFailure& failure) {
        // A refusal with status 409 names its cause in "reason", which becomes the exception's
        // code, with the whole body as details. A 409 without a text reason falls through to the
        // general conversion below.
        if (failure.response() && failure.response()->statusCode == 409) {
            const Json body = bodyObject(failure.response()->body);
            if (!body.is_null() && isText(member(body, "reason"))) {
                throw WindowsHelperException(qstr(body["reason"]),
                                             QStringLiteral("Helper refused to stop the requested Core session"), body);
            }
        }
        throw fromHttpFailure(failure, route);
    } catch (const std::exception& e) {
        // Whatever is neither an HTTP failure nor already a helper exception ends here, so that
        // callers see one exception type from the request and its reply.
        throw WindowsHelperException(QStringLiteral("transportError"),
                                     QStringLiteral("Unable to stop Core through Helper"),
                                     jsonFrom(QString::fromUtf8(e.what())));
    }
}

} // namespace korvel::core
