/*
 * Reads the panel's loosely typed JSON replies and derives its API, site configuration and portal
 * addresses from a base address. Replies are unwrapped from an envelope of code, message and data;
 * the general list and map readers check the code first, while the subscription list reader does
 * not. Numbers and flags may arrive as JSON numbers, booleans or text and are converted in one
 * place. A value that cannot be read comes back as an empty optional, or empty text for addresses,
 * so callers choose the fallback. Address helpers build on each other: normalising needs the path
 * prefix, and the portal origin needs a normalised base.
 */
#include "panel/tessiv_adapters.h"

#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"

#include <QUrl>

#include <cmath>
#include <limits>

namespace korvel::panel {
namespace {

std::optional<qint64> truncated(double d)
{
    // The bound is 2^63, which a double holds exactly, while the largest qint64 is one less. So
    // 2^63 itself is refused but -2^63 is allowed. Casting a value outside the range would be
    // undefined behaviour.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::trunc(d));
}

std::optional<qint64> integerOf(const Json& value)
{
    // Must come before the signed test, which is also true for unsigned values: a number above the
    // qint64 maximum would wrap to a negative there.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::nullopt
                                                                                  : std::optional<qint64>(u);
    }
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        return truncated(value.get<double>());
    }
    return std::nullopt;
}

std::optional<qint64> parseInteger(QString text)
{
    bool negative = false;
    // The sign is taken off first so that it can stand before a hex prefix: -0x1F gives -31.
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    bool ok = false;
    qint64 magnitude = 0;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        // toLongLong accepts a sign of its own, so 0x-5 would pass without this test.
        if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-')) {
            return std::nullopt;
        }
        magnitude = digits.toLongLong(&ok, 16);
    } else {
        // Refuses a second sign, as in +-5, and blanks after the sign, both of which toLongLong
        // would accept.
        if (text.isEmpty() || !text.front().isDigit()) {
            return std::nullopt;
        }
        magnitude = text.toLongLong(&ok, 10);
    }
    if (!ok) {
        return std::nullopt;
    }
    // The magnitude is at most the qint64 maximum, so negating it cannot overflow. The price is
    // that the text of the lowest qint64 is refused.
    return negative ? -magnitude : magnitude;
}

bool hasHttpScheme(const QString& text)
{
    return text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
           || text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

// scheme://host, and :port when it is not the scheme's default.
QString originText(const QUrl& url)
{
    const QString scheme = url.scheme();
    // For other schemes the default is -1, so an explicit port is kept. With https, 443 is dropped
    // and 8443 stays.
    const int defaultPort = scheme.compare(u"https", Qt::CaseInsensitive) == 0  ? 443
                            : scheme.compare(u"http", Qt::CaseInsensitive) == 0 ? 80
                                                                                : -1;
    QString origin = scheme + QStringLiteral("://") + url.host();
    if (url.port() != -1 && url.port() != defaultPort) {
        origin += u':' + QString::number(url.port());
    }
    return origin;
}

std::optional<QString> trimmedText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        return std::nullopt;
    }
    const QString text = jsonValueText(*it).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// "data" of a map; null when the body is no map or has no "data".
const Json* dataOf(const Json& body)
{
    if (!body.is_object()) {
        return nullptr;
    }
    // The pointer leads into the body and is valid only as long as the body is. A "data" that is
    // null still gives a pointer, so callers test its type.
    const auto it = body.find("data");
    return it == body.end() ? nullptr : &*it;
}

// The first of the keys whose value is a list.
std::optional<Json> firstList(const Json& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        // An empty list counts as found and ends the search.
        if (const auto it = map.find(key); it != map.end() && it->is_array()) {
            return *it;
        }
    }
    return std::nullopt;
}

} // namespace

bool TessivAdapters::isOkEnvelope(const Json& envelope)
{
    if (!envelope.is_object()) {
        return false;
    }
    const auto it = envelope.find("code");
    // A reply without a code is taken as a success, so plain bodies pass through the same readers.
    if (it == envelope.end() || it->is_null()) {
        return true;
    }
    if (it->is_number()) {
        const std::optional<qint64> code = integerOf(*it);
        return code && (*code == 0 || *code == 1 || *code == 200);
    }
    const QString text = jsonValueText(*it).trimmed();
    return text == u"200" || text == u"0" || text == u"1";
}

std::optional<QString> TessivAdapters::failureMessage(const Json& body)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    // A blank "message" counts as missing, which lets "msg" supply the text.
    if (auto message = trimmedText(body, "message")) {
        return message;
    }
    return trimmedText(body, "msg");
}

std::optional<Json> TessivAdapters::listFromEnvelope(const Json& body)
{
    const Json* data = isOkEnvelope(body) ? dataOf(body) : nullptr;
    // Some replies put the list directly in "data"; it is then returned as it is.
    if (!data || !data->is_object()) {
        return data && data->is_array() ? std::optional(*data) : std::nullopt;
    }
    if (auto list = firstList(*data, {"list", "announcements"})) {
        return list;
    }
    for (const auto& [key, value] : data->items()) {
        // Last resort for unknown key names: take an array that is empty or starts with a map.
        // This passes over plain value lists: with tags ["a"] and items [{}] the result is items.
        if (value.is_array() && (value.empty() || value.front().is_object())) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<Json> TessivAdapters::mapFromEnvelope(const Json& body)
{
    const Json* data = isOkEnvelope(body) ? dataOf(body) : nullptr;
    return data && data->is_object() ? std::optional(*data) : std::nullopt;
}

// Does not look at the code, so a failed reply with usable data still gives rows; the caller has
// to judge success separately.
std::optional<Json> TessivAdapters::extractListEnvelope(const Json& body)
{
    const Json* data = dataOf(body);
    if (!data || !data->is_object()) {
        return data && data->is_array() ? std::optional(*data) : std::nullopt;
    }
    // One of these keys marks "data" as a single subscription row. This comes before the list
    // search, so that a list inside the row is not mistaken for the list of rows.
    for (const char* key : {"token", "subscribe_id", "plan_id", "subscribe_url"}) {
        if (data->contains(key)) {
            // Json::array makes the one-element list explicit; bare braces around a single value
            // may just copy it.
            return Json::array({*data});
        }
    }
    return firstList(*data, {"list", "subscribe", "subscriptions", "records", "rows"});
}

// Fractions differ by type: the number 12.7 is cut to 12, while the text "12.7" gives nothing.
// Numbers outside the qint64 range give nothing either.
std::optional<qint64> TessivAdapters::ni(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number()) {
        return integerOf(value);
    }
    if (value.is_string()) {
        const QString text = qstr(value).trimmed();
        return text.isEmpty() ? std::nullopt : parseInteger(text);
    }
    return std::nullopt;
}

// Text must be one of four words, so the number 2 is true but the text "2" is false.
bool TessivAdapters::truthy(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const QString text = qstr(value).trimmed().toLower();
        return text == u"1" || text == u"true" || text == u"yes" || text == u"on";
    }
    return false;
}

QString TessivAdapters::apiPathPrefixFromBase(const QString& base)
{
    QString text = base.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (!hasHttpScheme(text)) {
        text = QStringLiteral("https://") + text;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return {};
    }
    // A path of slashes alone ends up empty, so it counts as no prefix, and /v1/ becomes /v1.
    const QString path = withoutTrailingSlashes(url.path());
    return path.isEmpty() || path == u"/" ? QString() : path;
}

QString TessivAdapters::normalizeTessivApiBase(const QString& base)
{
    QString text = base.trimmed();
    if (text.isEmpty()) {
        return text;
    }
    if (!text.endsWith(u'/')) {
        text += u'/';
    }
    // A base that already has a path is kept, with just the closing slash added; /v1/ is for bases
    // that name only a host.
    if (!apiPathPrefixFromBase(text).isEmpty()) {
        return text;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return withoutTrailingSlashes(text) + QStringLiteral("/v1/");
    }
    // Text without a scheme, such as h1/, parses as a relative path with no host. It is returned
    // with its slash but without /v1.
    if (url.host().isEmpty()) {
        return text;
    }
    return originText(url) + QStringLiteral("/v1/");
}

QString TessivAdapters::tessivApiRootForOrigin(const QString& origin)
{
    return withoutTrailingSlashes(origin) + QStringLiteral("/v1");
}

QString TessivAdapters::siteConfigUrl(const QString& root)
{
    QString text = root;
    // Accepts a root from normalizeTessivApiBase, which ends in a slash, as well as one from
    // tessivApiRootForOrigin, which does not.
    if (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text + QStringLiteral("/common/site/config");
}

QString TessivAdapters::portalOriginFromApiBase(const QString& root)
{
    QString text = root.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    // The scheme has to be added before normalising, because a bare host would come back without
    // one and the host test below would fail.
    if (!hasHttpScheme(text)) {
        text = QStringLiteral("https://") + text;
    }
    const QUrl url(normalizeTessivApiBase(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    return originText(url);
}

QString TessivAdapters::resolveTessivLanguage()
{
    if (!l10n::AppLocalizations::current()) {
        return QStringLiteral("zh-CN");
    }
    // Locale names use an underscore and language tags a hyphen: en_US becomes en-US.
    return l10n::currentLocaleName().replace(u'_', u'-');
}

} // namespace korvel::panel
