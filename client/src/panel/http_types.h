#pragma once

// The values the client's HTTP layer works with: a request's options (what to send and how to treat the reply),
// the reply, the failure with its kind, and the cancel token. Requests and replies are plain values: a replay is
// a copy of the request.

#include "base/enumeration.h"
#include "base/errors.h"
#include "base/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace korvel::panel {

// Header fields in order, names compared without regard to case.
class HttpHeaders {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces every field of that name.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    bool contains(const QByteArray& name) const;
    std::optional<QByteArray> value(const QByteArray& name) const;
    const QList<Entry>& entries() const { return _entries; }
    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Entry> _entries;
};

// Which reply statuses count as an answer; any other fails with kind badResponse carrying the reply.
enum class StatusAcceptance {
    success,          // 200 to 299
    belowServerError, // below 500
    any,              // every status: the body is read whatever the status
};

enum class ResponseType {
    json,  // data: the parsed body, the body as a JSON text when it does not parse, null when empty
    bytes, // body only
    plain, // data: the body as a JSON text
};

KORVEL_ENUM(HttpFailureKind, connectionTimeout, sendTimeout, receiveTimeout, badCertificate, badResponse, cancel,
            connectionError, unknown)

// Cancels the requests it is attached to. One token may serve many requests; once cancelled it stays so.
class CancelToken : public QObject {
    Q_OBJECT

public:
    void cancel();
    bool isCancelled() const { return _cancelled; }

signals:
    void cancelled();

private:
    bool _cancelled = false;
};

// A request as sent. Unset optional fields take the client's defaults when the request is made.
struct RequestOptions {
    QString method = QStringLiteral("GET");
    // Empty: the client's base URL. A path with a scheme is used as it stands.
    std::optional<QString> baseUrl;
    QString path;
    QList<std::pair<QString, QString>> query;
    // The body: JSON unless the content type is form-encoded, in which case the map's entries are the fields.
    std::optional<Json> data;
    HttpHeaders headers;
    std::optional<QString> contentType;
    // Limits in milliseconds; 0 means none.
    std::optional<qint64> connectTimeoutMs;
    std::optional<qint64> sendTimeoutMs;
    std::optional<qint64> receiveTimeoutMs;
    std::optional<bool> followRedirects;
    std::optional<int> maxRedirects;
    std::optional<StatusAcceptance> acceptance;
    ResponseType responseType = ResponseType::json;
    // Values that travel with the request and its copies (replay bookkeeping, caller's flags).
    QVariantMap extra;
    std::shared_ptr<CancelToken> cancelToken;

    // The address: baseUrl + path, each doubled slash of the path part collapsed, then the query.
    QUrl uri() const;
};

// True only for a boolean true under key (a text "true" does not count).
bool extraFlag(const QVariantMap& extras, const QString& key);

inline const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded");
inline const QString kJsonContentType = QStringLiteral("application/json");

// A POST of form fields that hands every status back: the classic panel's replies are judged by their bodies.
RequestOptions formPost(const QString& path, Json fields);

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    Json data; // see ResponseType
    RequestOptions request;
    QUrl url; // the address that answered, after redirects

    QString text() const { return QString::fromUtf8(body); }
};

// The cause behind a failure that carries no reply: a text, or a failure of the connection itself.
struct SocketFailure {
    QString description;
    bool operator==(const SocketFailure&) const = default;
};
using HttpErrorValue = std::variant<std::monostate, QString, SocketFailure>;

// A failed request. ownMessage is the client's own description (may be empty); error is the cause. message() and
// what() give "HttpFailure [kind]: message (cause)", as logs show it.
class HttpFailure : public Error {
public:
    HttpFailure(HttpFailureKind kind, RequestOptions request, QString message = {}, HttpErrorValue error = {},
                std::optional<HttpResponse> response = std::nullopt);

    HttpFailureKind kind() const { return _kind; }
    const RequestOptions& request() const { return _request; }
    const QString& ownMessage() const { return _message; }
    const HttpErrorValue& error() const { return _error; }
    const std::optional<HttpResponse>& response() const { return _response; }
    bool isSocketFailure() const { return std::holds_alternative<SocketFailure>(_error); }

private:
    HttpFailureKind _kind;
    RequestOptions _request;
    QString _message;
    HttpErrorValue _error;
    std::optional<HttpResponse> _response;
};

// Joins a base URL and a path: the text of both, every run of slashes after the scheme reduced to one (in the
// path part only). A path that carries a scheme stands alone.
QString joinUrl(const QString& base, const QString& path);
// scheme://host[:port] in lower case with the scheme's default port left out; empty for an address without host.
QString originOf(const QUrl& url);

} // namespace korvel::panel
