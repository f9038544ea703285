/*
 * Implements the value types that requests, replies and failures are made of, with no network
 * access of its own. A request's address is assembled on demand: the base and path are joined as
 * text, then the query pairs are appended percent-encoded. Header fields go through one
 * case-insensitive name comparison, and a failure composes its log text once, at construction.
 */
#include "panel/http_types.h"

namespace korvel::panel {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString describeFailure(HttpFailureKind kind, const QString& message, const HttpErrorValue& error)
{
    QString text = QStringLiteral("HttpFailure [%1]").arg(enumName(kind));
    if (!message.isEmpty()) {
        text += QStringLiteral(": ") + message;
    }
    if (const auto* cause = std::get_if<QString>(&error)) {
        text += QStringLiteral(" (") + *cause + u')';
    } else if (const auto* socket = std::get_if<SocketFailure>(&error)) {
        text += QStringLiteral(" (socket: ") + socket->description + u')';
    }
    return text;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries) {
        set(e.first, e.second);
    }
}

// Setting an existing name moves the field to the end of the list and takes the new spelling, so
// in an initializer list the last duplicate wins.
void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    remove(name);
    _entries.append({name, value});
}

void HttpHeaders::remove(const QByteArray& name)
{
    _entries.removeIf([&](const Entry& e) { return sameName(e.first, name); });
}

// A field with an empty value still counts as present.
bool HttpHeaders::contains(const QByteArray& name) const { return value(name).has_value(); }

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const
{
    for (const Entry& e : _entries) {
        if (sameName(e.first, name)) {
            return e.second;
        }
    }
    return std::nullopt;
}

void CancelToken::cancel()
{
    if (_cancelled) {
        return;
    }
    // Set before the signal, so slots see the token as cancelled and a nested cancel() returns
    // early. The signal fires once at most; whoever connects later must check isCancelled().
    _cancelled = true;
    emit cancelled();
}

QUrl RequestOptions::uri() const
{
    QUrl url(joinUrl(baseUrl.value_or(QString()), path));
    if (!query.isEmpty()) {
        // A query already in the path is kept and the pairs follow it: path "/a?x=1" with the pair
        // y, "1+1" ends in "?x=1&y=1%2B1".
        QString encoded = url.query(QUrl::FullyEncoded);
        for (const auto& [key, value] : query) {
            if (!encoded.isEmpty()) {
                encoded += u'&';
            }
            // Percent-encode everything a form decoder could misread, '+' included.
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'='
                       + QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(encoded, QUrl::StrictMode);
    }
    return url;
}

RequestOptions formPost(const QString& path, Json fields)
{
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.contentType = kFormContentType;
    request.acceptance = StatusAcceptance::any;
    request.data = std::move(fields);
    return request;
}

bool extraFlag(const QVariantMap& extras, const QString& key)
{
    const QVariant v = extras.value(key);
    // A missing key yields an invalid QVariant, which fails the type test; toBool() alone would
    // also convert texts and numbers.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

HttpFailure::HttpFailure(HttpFailureKind kind, RequestOptions request, QString message, HttpErrorValue error,
                         std::optional<HttpResponse> response)
    : Error(describeFailure(kind, message, error)),
      _kind(kind),
      _request(std::move(request)),
      _message(std::move(message)),
      _error(std::move(error)),
      _response(std::move(response))
{
}

QString joinUrl(const QString& base, const QString& path)
{
    const QUrl pathUrl(path);
    if (!pathUrl.scheme().isEmpty() && path.contains(QStringLiteral("://"))) {
        return path;
    }
    // No slash is inserted between the two; one side must bring it.
    const QString joined = base + path;
    qsizetype start = joined.indexOf(QStringLiteral("://"));
    start = start < 0 ? 0 : start + 3;
    qsizetype end = joined.indexOf(u'?', start);
    if (const qsizetype hash = joined.indexOf(u'#', start); hash >= 0 && (end < 0 || hash < end)) {
        end = hash;
    }
    if (end < 0) {
        end = joined.size();
    }
    QString out = joined.left(start);
    out.reserve(joined.size());
    for (qsizetype i = start; i < end; ++i) {
        // Query and fragment stay untouched: "h/" + "/a//b?u=c//d" gives "h/a/b?u=c//d". The size
        // test keeps the scheme's own slashes from swallowing the first character.
        if (joined[i] == u'/' && out.endsWith(u'/') && out.size() > start) {
            continue;
        }
        out += joined[i];
    }
    return out + joined.mid(end);
}

QString originOf(const QUrl& url)
{
    if (url.host().isEmpty()) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    // Other schemes get -1, so their explicit port always stays.
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    QString origin = scheme + QStringLiteral("://") + url.host().toLower();
    if (url.port() != -1 && url.port() != defaultPort) {
        origin += u':' + QString::number(url.port());
    }
    return origin;
}

} // namespace korvel::panel
