// The Tessiv panel's account and subscription rows in the classic shapes: the captcha, the user, the user's
// subscription list with its chosen row, and the subscription links a row's token gives.

#include "panel/tessiv_adapters.h"
#include "panel/tessiv_http.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <initializer_list>

namespace korvel::panel {
namespace {

// Lookups hand out references, so the value for nothing found has to be an object that outlives
// the call.
const Json kNull;

// The first key of the map whose value is present and not null.
const Json& firstOf(const Json& map, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority. Only null is skipped: 0 or an empty text counts as
    // found, and later keys are then not looked at.
    for (const char* key : keys) {
        if (const Json& value = jsonField(map, key); !value.is_null()) {
            return value;
        }
    }
    return kNull;
}

// Null becomes empty text here, so callers need a single isEmpty test for both a missing and a
// blank field.
QString textOf(const Json& value) { return value.is_null() ? QString() : jsonValueText(value); }

// Leaves the key out when the value gives no integer, so the record that is read later sees an
// absent field and not a made-up 0.
void putInteger(Json& out, const char* key, const Json& value)
{
    if (const std::optional<qint64> n = TessivAdapters::ni(value)) {
        out[key] = *n;
    }
}

// id, name and month_price of the row's plan (or subscribe) map, else of the row's own plan fields.
Json planSummaryFromRow(const Json& row)
{
    Json plan = Json::object();
    // A "plan" map wins over a "subscribe" map. Once a map is found it is the sole source: a
    // missing id in it becomes 0, and the row's own plan_id is not consulted.
    const Json& nested = jsonField(row, "plan").is_object() ? jsonField(row, "plan") : jsonField(row, "subscribe");
    if (nested.is_object()) {
        plan["id"] = TessivAdapters::ni(jsonField(nested, "id")).value_or(0);
        plan["name"] = textOf(jsonField(nested, "name")).toStdString();
        putInteger(plan, "month_price", firstOf(nested, {"month_price", "plan_month_price"}));
        return plan;
    }
    // Flat rows carry the plan in their own columns. As above, id falls back to 0, while a
    // month_price that gives no integer is left out.
    plan["id"] = TessivAdapters::ni(firstOf(row, {"plan_id", "subscribe_id"})).value_or(0);
    plan["name"] = textOf(jsonField(row, "plan_name")).toStdString();
    putInteger(plan, "month_price", firstOf(row, {"month_price", "plan_month_price"}));
    return plan;
}

// A DNS label: letters, digits and inner hyphens, 1 to 63 characters.
bool isHostLabel(const QString& text)
{
    // One end character, up to 61 inner ones and the other end character make 63. The optional
    // group lets a single character pass.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return label.match(text).hasMatch();
}

// Encodes the separators of a query, so a token a&b travels as a%26b and does not start a new
// parameter. The encoded bytes are ASCII, which makes fromLatin1 lossless.
QString queryValue(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

// The image stays unset when neither attempt decodes, and the id is empty when none of its keys is
// present. Callers have to check both.
TessivAdapters::CaptchaPair TessivAdapters::parseCaptchaGenerateData(const Json& data)
{
    CaptchaPair pair;
    pair.id = textOf(firstOf(data, {"id", "captcha_id", "key"}));
    pair.image =
        decodeCaptchaImage(firstOf(data, {"image", "img", "b64", "base64", "image_base64", "captcha_image", "data"}));
    // Some replies nest the picture one level deeper, under an "image" map. This second attempt
    // runs only when the flat keys gave no picture.
    if (!pair.image && jsonField(data, "image").is_object()) {
        pair.image = decodeCaptchaImage(firstOf(jsonField(data, "image"), {"data", "b64", "base64"}));
    }
    return pair;
}

std::optional<QByteArray> TessivAdapters::decodeCaptchaImage(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    // A binary JSON value already holds the raw picture, so its bytes are copied as they are,
    // without base64 decoding.
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    QString text = jsonValueText(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // A data URL has a header before its first comma: data:image/png;base64,AAAA leaves AAAA. The
    // header must go first, because its colon and semicolon are in neither base64 alphabet.
    if (text.startsWith(QStringLiteral("data:")) && text.contains(u',')) {
        text = text.mid(text.indexOf(u',') + 1).trimmed();
    }
    // Either alphabet, padded or not: panels send both.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Aborting on errors is what makes the second try possible. By default Qt skips characters
    // outside the alphabet, so text with - or _ would decode here to wrong bytes and look like a
    // success.
    if (decoded) {
        return *decoded;
    }
    const QByteArray::FromBase64Result urlSafe = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (urlSafe) {
        return *urlSafe;
    }
    return std::nullopt;
}

UserInfoResponse TessivAdapters::userToUserInfoResponse(const Json& reply)
{
    // When "data" is not a map the email keeps its default, and the balances fall back to 0
    // through value_or.
    const Json& data = jsonField(reply, "data").is_object() ? jsonField(reply, "data") : kNull;
    UserInfoResponse response;
    if (data.is_object()) {
        response.data.email = resolveUserEmailFromPanelJson(data);
    }
    response.data.uuid = QString();
    response.data.balance = ni(jsonField(data, "balance")).value_or(0);
    response.data.commissionBalance =
        ni(firstOf(data, {"commission_balance", "commissionBalance", "commission"})).value_or(0);
    return response;
}

// Prefers the first map whose status is 1 or gives no integer, else the first map of any status.
// Statuses 3, 1 choose the second row; 3, 0 choose the first. Entries that are not maps are
// skipped, and a list without maps gives nothing. The row is returned as a copy, so it may outlive
// the list.
std::optional<Json> TessivAdapters::firstSubscribeRow(const Json& rows)
{
    if (!rows.is_array()) {
        return std::nullopt;
    }
    const Json* firstMap = nullptr;
    for (const Json& row : rows) {
        if (!row.is_object()) {
            continue;
        }
        if (!firstMap) {
            firstMap = &row;
        }
        const std::optional<qint64> status = ni(jsonField(row, "status"));
        if (!status || *status == 1) {
            return row;
        }
    }
    return firstMap ? std::optional<Json>(*firstMap) : std::nullopt;
}

// Zero and negative times mean no expiry date. The first non-null key decides: with expired_at 0
// and expire_time 1700000000 the result is still empty.
std::optional<qint64> TessivAdapters::expiredAtFromRow(const Json& row)
{
    const std::optional<qint64> value = ni(firstOf(row, {"expired_at", "expired_time", "expire_time"}));
    return value && *value >= 1 ? value : std::nullopt;
}

SubscribeResponse TessivAdapters::userSubscribeListToSubscribeResponse(const Json& reply, const QString& apiBase,
                                                                       const std::optional<Json>& siteData)
{
    const std::optional<Json> rows = extractListEnvelope(reply);
    const std::optional<Json> row = rows ? firstSubscribeRow(*rows) : std::nullopt;
    // Returning here leaves the remembered id and row below as they were.
    if (!row) {
        return SubscribeResponse{SubscribeInfo::empty()};
    }
    // The chosen row is shared with other panel code through TessivHttp, and each later reply with
    // a usable row overwrites it. The id becomes empty when the row has no integer id, so it can
    // be unset while the row is set.
    TessivHttp::lastUserSubscribeId = ni(jsonField(*row, "id"));
    TessivHttp::lastUserSubscribeRow = *row;
    return readRecord<SubscribeResponse>(subscribeEnvelopeFromRow(*row, apiBase, siteData));
}

// Builds the classic "data" envelope that SubscribeResponse is read from. Traffic counters default
// to 0, while expiry, address and limits are left out when unknown, so that unknown stays distinct
// from zero.
Json TessivAdapters::subscribeEnvelopeFromRow(const Json& row, const QString& apiBase,
                                              const std::optional<Json>& siteData)
{
    Json data = Json::object();
    data["u"] = ni(firstOf(row, {"u", "upload", "used_upload"})).value_or(0);
    data["d"] = ni(firstOf(row, {"d", "download", "used_download"})).value_or(0);
    data["transfer_enable"] = ni(firstOf(row, {"transfer_enable", "total_traffic", "traffic"})).value_or(0);
    if (const std::optional<qint64> expiry = expiredAtFromRow(row)) {
        data["expired_at"] = *expiry;
    }
    data["plan"] = planSummaryFromRow(row);
    std::optional<QString> url;
    // An address the panel states itself wins over one built from the token. Blank values are
    // passed over, so an empty subscribe_url does not hide a filled sub_url.
    for (const char* key : {"subscribe_url", "subscription_url", "sub_url"}) {
        if ((url = optionalUrl(jsonField(row, key)))) {
            break;
        }
    }
    // The base is normalised first so that its path prefix can serve in the default link path. A
    // row without a token still gives no address.
    if (!url && !apiBase.trimmed().isEmpty()) {
        url = resolveSubscribeUrl(normalizeTessivApiBase(apiBase), row, siteData);
    }
    if (url) {
        data["subscribe_url"] = url->toStdString();
    }
    putInteger(data, "reset_day", firstOf(row, {"reset_day", "reset_time"}));
    // The two places are different maps, which firstOf cannot search in one call. The row's own
    // limit comes before the one in its "subscribe" map.
    putInteger(data, "device_limit",
               jsonField(row, "device_limit").is_null() ? jsonField(jsonField(row, "subscribe"), "device_limit")
                                                        : jsonField(row, "device_limit"));
    putInteger(data, "alive_ip", firstOf(row, {"alive_ip", "alive_ip_count"}));
    data["allow_new_period"] = truthy(jsonField(row, "allow_new_period"));
    // The inner braces form a pair that starts with a string, which the JSON library reads as an
    // object with the key "data", not as an array.
    return Json{{"data", data}};
}

std::optional<QString> TessivAdapters::resolveSubscribeUrl(const QString& apiBase, const Json& row,
                                                           const std::optional<Json>& siteData)
{
    // The first candidate comes from the panel's configured domains if there are some, else from
    // the API host, because collectSubscribeDomains keeps that order.
    const QStringList links = resolveSubscribeUrlCandidates(apiBase, {}, row, siteData, QStringLiteral("clash"));
    return links.isEmpty() ? std::nullopt : std::optional<QString>(links.first());
}

QStringList TessivAdapters::resolveSubscribeUrlCandidates(const QString& apiBase, const QStringList& extraHosts,
                                                          const Json& row, const std::optional<Json>& siteData,
                                                          const std::optional<QString>& subscribeType)
{
    // The token is what identifies the subscription in a link, so without one there are no
    // candidates at all.
    const QString token = textOf(jsonField(row, "token")).trimmed();
    if (token.isEmpty()) {
        return {};
    }
    // Points into siteData and is used within this call only. Null means that no link settings are
    // known: default path, no wildcard hosts.
    const Json* subscribe =
        siteData && jsonField(*siteData, "subscribe").is_object() ? &jsonField(*siteData, "subscribe") : nullptr;
    QString path = subscribe ? textOf(jsonField(*subscribe, "subscribe_path")).trimmed() : QString();
    // buildSubscribeUrlForDomain joins host and path directly, so the path must begin with a
    // slash: a configured sub becomes /sub.
    if (path.isEmpty()) {
        path = defaultSubscribeClientPath(apiBase);
    } else if (!path.startsWith(u'/')) {
        path.prepend(u'/');
    }
    const bool wildcard = subscribe && truthy(jsonField(*subscribe, "pan_domain"));
    const QString type = subscribeType.value_or(QString()).trimmed();
    QStringList links;
    for (const QString& host : collectSubscribeDomains(subscribe, apiBase, extraHosts)) {
        const QString link = buildSubscribeUrlForDomain(host, token, type, path, wildcard);
        // An empty link means that the token or type cannot be part of a wildcard host name. It is
        // dropped, so the list can end up empty even with a token.
        if (!link.isEmpty() && !links.contains(link)) {
            links << link;
        }
    }
    return links;
}

// The link path follows the API's own prefix: a base with path /api/v1 gives
// /api/v1/client/subscribe. The /v1 fallback covers a base without a usable prefix, such as a
// blank one.
QString TessivAdapters::defaultSubscribeClientPath(const QString& apiBase)
{
    const QString prefix = apiPathPrefixFromBase(normalizeTessivApiBase(apiBase));
    return (prefix.isEmpty() ? QStringLiteral("/v1") : prefix) + QStringLiteral("/client/subscribe");
}

std::optional<QString> TessivAdapters::optionalUrl(const Json& value)
{
    const QString text = textOf(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Gives host names in order of preference: configured domains, the API host, then the extra hosts.
// Duplicates keep their first position.
QStringList TessivAdapters::collectSubscribeDomains(const Json* subscribe, const QString& apiBase,
                                                    const QStringList& extraHosts)
{
    QStringList entries;
    if (subscribe) {
        // One text can list several domains. A run of separators counts as one split, and the
        // empty pieces at either end are dropped further down.
        static const QRegularExpression separators(QStringLiteral("[\\r\\n,;]+"));
        const Json& domains = jsonField(*subscribe, "subscribe_domain");
        if (domains.is_array()) {
            for (const Json& value : domains) {
                entries << textOf(value).split(separators);
            }
        } else {
            entries << textOf(domains).split(separators);
        }
    }
    if (const std::optional<QString> apiHost = hostFromApiBase(apiBase)) {
        entries << *apiHost;
    }
    entries << extraHosts;

    QStringList hosts;
    for (QString entry : entries) {
        entry = entry.trimmed();
        for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
            if (entry.startsWith(scheme)) {
                entry = entry.mid(scheme.size());
                // One scheme at most is taken off each entry.
                break;
            }
        }
        // Without a slash indexOf gives -1, and left(-1) returns the whole text. A port survives:
        // h1:8443/x becomes h1:8443.
        entry = entry.left(entry.indexOf(u'/')).trimmed();
        if (!entry.isEmpty() && !hosts.contains(entry)) {
            hosts << entry;
        }
    }
    return hosts;
}

std::optional<QString> TessivAdapters::hostFromApiBase(const QString& apiBase)
{
    QString text = apiBase.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Without a scheme QUrl would take a bare host name for a relative path and report an empty
    // host.
    if (!text.startsWith(QStringLiteral("http://")) && !text.startsWith(QStringLiteral("https://"))) {
        text.prepend(QStringLiteral("https://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // Only the host name is kept; a port in the API base does not carry over to subscription
    // links.
    return url.host();
}

QString TessivAdapters::buildSubscribeUrlForDomain(const QString& host, const QString& token, const QString& type,
                                                   const QString& path, bool wildcard)
{
    const QString domain = host.trimmed();
    if (domain.isEmpty()) {
        return {};
    }
    if (wildcard) {
        // The token and type become labels of the host name: anything else would change which host is asked.
        if (!isHostLabel(token) || (!type.isEmpty() && !isHostLabel(type))) {
            return {};
        }
        // Token t1, type clash and domain d give the host t1.clash.d. The path is not used in this
        // form, since the host name already carries the token and type.
        return QStringLiteral("https://") + token + u'.' + (type.isEmpty() ? QString() : type + u'.') + domain;
    }
    // The path is expected to start with a slash, which resolveSubscribeUrlCandidates sees to. An
    // empty type leaves the parameter out.
    QString link = QStringLiteral("https://") + domain + path + QStringLiteral("?token=") + queryValue(token);
    if (!type.isEmpty()) {
        link += QStringLiteral("&type=") + queryValue(type);
    }
    return link;
}

} // namespace korvel::panel
