// Service documents outside the panel API: the update information and the More page's links. Each comes from an
// address or from the TXT records of a DNS name, plain or in an encoded form of the remote configuration. Nothing
// here fails its caller: what cannot be had is none. Links the user may open are kept to web schemes.

#include "panel/api_service.h"
#include "panel/oss_config_codec.h"
#include "panel/panel_texts.h"
#include "panel/quillon_http_overrides.h"
#include "panel/request.h"
#include "util/common_print.h"
#include "util/utils.h"

#include <korvel/build_settings.h>

#include <QPointer>
#include <QRegularExpression>

namespace korvel::panel {
namespace {

constexpr qint64 kLinkConnectTimeoutMs = 8'000;
constexpr qint64 kLinkSendTimeoutMs = 8'000;
constexpr qint64 kLinkReceiveTimeoutMs = 10'000;
constexpr int kTxtRecordType = 16;

bool hasWebScheme(const QString& text)
{
    return text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"));
}

// Only an https address with a host may be offered as the installer.
bool isSafeDownloadUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

bool isSafeLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

QString trimmedText(const Json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key) || map[key].is_null()) {
        return {};
    }
    return jsonValueText(map[key]).trimmed();
}

// A client of its own for one link lookup. It goes on a later turn of the event loop, as its last reply may still
// be on the stack when the lookup ends; and it goes with its owner at the latest, so that a lookup still running
// then (a resolver that lost the race) cannot outlive the clock its limits run on.
std::shared_ptr<HttpClient> linkClient(const HttpEnvironment& environment, Clock& clock, QObject* owner)
{
    HttpClient* raw = QuillonHttpOverrides::createHttpClient(environment, clock).release();
    raw->setParent(owner);
    std::shared_ptr<HttpClient> client(raw, [guard = QPointer<HttpClient>(raw)](HttpClient*) {
        if (guard) {
            guard->deleteLater();
        }
    });
    client->options().connectTimeoutMs = kLinkConnectTimeoutMs;
    client->options().sendTimeoutMs = kLinkSendTimeoutMs;
    client->options().receiveTimeoutMs = kLinkReceiveTimeoutMs;
    return client;
}

// The text of the TXT records of a DNS JSON answer, quotes and blanks taken out, decoded; none when it holds none.
std::optional<Json> documentFromDnsAnswer(const Json& answer)
{
    if (!answer.is_object() || !answer.contains("Status") || answer["Status"] != 0) {
        return std::nullopt;
    }
    const Json records = answer.contains("Answer") ? answer["Answer"] : Json();
    if (!records.is_array() || records.empty()) {
        return std::nullopt;
    }
    QString text;
    for (const Json& record : records) {
        if (record.is_object() && record.contains("type") && record["type"] == kTxtRecordType && record.contains("data")
            && !record["data"].is_null()) {
            QString piece = jsonValueText(record["data"]);
            piece.remove(u'"');
            piece.remove(QRegularExpression(QStringLiteral("\\s")));
            text += piece;
        }
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return parseOssRemoteJson(text);
}

// The More page's links with every link that does not lead to a web page left out.
std::optional<MoreLinkConfig> readLinks(const Json& map)
{
    MoreLinkConfig config = readRecord<MoreLinkConfig>(map);
    for (MoreLinkGroup& group : config.linkGroups) {
        group.links.removeIf([](const MoreLink& link) { return !isSafeLink(link.url.trimmed()); });
    }
    return config;
}

// One resolver's answer for a name; none for every failure. own, when set, is kept until the query ends.
QCoro::Task<std::optional<Json>> queryDnsJson(std::shared_ptr<HttpClient> own, HttpClient* client, QString endpoint,
                                              QString name, bool acceptHeader, std::shared_ptr<CancelToken> cancel)
{
    try {
        RequestOptions request;
        request.path = endpoint;
        request.cancelToken = std::move(cancel);
        request.query = {{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("TXT")}};
        request.acceptance = StatusAcceptance::any;
        if (acceptHeader) {
            request.headers.set("accept", "application/dns-json");
        }
        const HttpResponse response = co_await client->fetch(std::move(request));
        if (response.statusCode != 200) {
            co_return std::nullopt;
        }
        const Json answer = response.data.is_string() ? parseJson(qstr(response.data)) : response.data;
        co_return documentFromDnsAnswer(answer);
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("DNS TXT query at %1 failed: %2").arg(endpoint, QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

// The first of the two answers that holds a document; none when neither does.
QCoro::Task<std::optional<Json>> firstDocument(Future<std::optional<Json>> a, Future<std::optional<Json>> b)
{
    Completer<std::optional<Json>> decided;
    const auto onAnswer = [decided, a, b](const Future<std::optional<Json>>& answered) {
        if (std::optional<Json> document = answered.result()) {
            decided.complete(std::move(document));
        } else if (a.isReady() && b.isReady()) {
            decided.complete(std::nullopt);
        }
    };
    a.whenReady([onAnswer, a] { onAnswer(a); });
    b.whenReady([onAnswer, b] { onAnswer(b); });
    const std::optional<Json> document = co_await decided.future();
    co_return document;
}

} // namespace

UpdateSources UpdateSources::fromBuild()
{
    UpdateSources sources;
    sources.aliDnsResolve = QString::fromUtf8(settings::OssDohAliDns);
    sources.cloudflareDnsQuery = QString::fromUtf8(settings::OssDohCloudflare);
    for (const char* entry : settings::OssSources) {
        sources.fallbackUpdateUrl = QString::fromUtf8(entry);
        break;
    }
    return sources;
}

QCoro::Task<std::optional<Json>> ApiService::fetchDnsTxtDocument(QString name, bool forLinks)
{
    for (const QString& prefix : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (name.startsWith(prefix)) {
            name = name.mid(prefix.size());
            break;
        }
    }
    // The link lookups have clients of their own; the update lookups go through the panel's client.
    const std::shared_ptr<HttpClient> aliClient = forLinks ? linkClient(_environment, _clock, this) : nullptr;
    const std::shared_ptr<HttpClient> cloudflareClient = forLinks ? linkClient(_environment, _clock, this) : nullptr;
    HttpClient* ali = forLinks ? aliClient.get() : _http.get();
    HttpClient* cloudflare = forLinks ? cloudflareClient.get() : _http.get();
    // Once one resolver has decided, the other is called off rather than left running on its own client.
    const auto cancel = std::make_shared<CancelToken>();
    const Future<std::optional<Json>> aliAnswer =
        startFuture(queryDnsJson(aliClient, ali, _updateSources.aliDnsResolve, name, !forLinks, cancel));
    const Future<std::optional<Json>> cloudflareAnswer =
        startFuture(queryDnsJson(cloudflareClient, cloudflare, _updateSources.cloudflareDnsQuery, name, true, cancel));
    const std::optional<Json> document = co_await firstDocument(aliAnswer, cloudflareAnswer);
    cancel->cancel();
    co_return document;
}

QCoro::Task<std::optional<Json>> ApiService::fetchUpdateJsonFromUrl(QString url)
{
    if (url.isEmpty()) {
        co_return std::nullopt;
    }
    if (!hasWebScheme(url)) {
        const std::optional<Json> document = co_await fetchDnsTxtDocument(url, false);
        co_return document;
    }
    RequestOptions request;
    request.path = url;
    request.responseType = ResponseType::plain;
    request.headers.set("accept", "application/json");
    const HttpResponse response = co_await _http->fetch(std::move(request));
    if (response.data.is_null()) {
        co_return std::nullopt;
    }
    co_return parseOssRemoteJson(response.text());
}

Json ApiService::extractPlatformSpecificUpdateInfo(const Json& document)
{
    QString version = trimmedText(document, "version");
    QString body = trimmedText(document, "body");
    QString download = trimmedText(document, "download_url");
    qint64 force = 0;
    if (document.contains("forceUpdate")) {
        const Json& value = document["forceUpdate"];
        if (value.is_number_integer()) {
            force = value.get<qint64>();
        } else if (!value.is_null()) {
            force = jsonValueText(value).toLongLong();
        }
    }
    const Json platforms = document.contains("platforms") ? document["platforms"] : Json();
    if (platforms.is_object() && platforms.contains("windows") && platforms["windows"].is_object()) {
        const Json& windows = platforms["windows"];
        const std::pair<const char*, QString*> overrides[] = {
            {"download_url", &download}, {"body", &body}, {"version", &version}};
        for (const auto& [key, target] : overrides) {
            if (const QString value = trimmedText(windows, key); !value.isEmpty()) {
                *target = value;
            }
        }
    }
    Json record = Json::object();
    record["version"] = jsonFrom(version.isEmpty() ? QStringLiteral("1.0.0") : version);
    record["forceUpdate"] = force;
    record["body"] = jsonFrom(body.isEmpty() ? texts().newVersionReleased() : body);
    record["download_url"] = isSafeDownloadUrl(download) ? jsonFrom(download) : Json();
    return record;
}

QCoro::Task<std::optional<Json>> ApiService::checkAppUpdate()
{
    try {
        if (!_config.currentConfig()) {
            co_await _config.ensureOssConfigLoaded();
        }
        const std::optional<RemoteConfig> config = _config.currentConfig();
        std::optional<Json> embedded;
        if (config && config->updateInfo && config->updateInfo->is_object() && !config->updateInfo->empty()) {
            embedded = *config->updateInfo;
        }
        const QString updateUrl = config ? config->updateInfoUrl.trimmed() : QString();
        if (!updateUrl.isEmpty()) {
            // A failed request ends the check here; only an empty answer moves on to the other sources.
            const std::optional<Json> document = co_await fetchUpdateJsonFromUrl(updateUrl);
            if (document) {
                co_return extractPlatformSpecificUpdateInfo(*document);
            }
        }
        if (embedded) {
            co_return extractPlatformSpecificUpdateInfo(*embedded);
        }
        const std::optional<Json> fallback = co_await fetchUpdateJsonFromUrl(_updateSources.fallbackUpdateUrl);
        if (fallback) {
            co_return extractPlatformSpecificUpdateInfo(*fallback);
        }
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("Update check failed: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MoreLinkConfig>> ApiService::fetchMoreLinkConfig(QString source)
{
    source = source.trimmed();
    if (source.isEmpty()) {
        co_return std::nullopt;
    }
    try {
        std::optional<Json> document;
        if (!hasWebScheme(source)) {
            document = co_await fetchDnsTxtDocument(source, true);
            if (!document) {
                co_return std::nullopt;
            }
        } else {
            const std::shared_ptr<HttpClient> client = linkClient(_environment, _clock, this);
            RequestOptions request;
            request.path = source;
            request.responseType = ResponseType::plain;
            request.acceptance = StatusAcceptance::any;
            const HttpResponse response = co_await client->fetch(std::move(request));
            if (response.statusCode != 200) {
                throw MessageError(texts().serverReturnedError() + QStringLiteral(": ")
                                   + QString::number(response.statusCode));
            }
            document = parseOssRemoteJson(response.text());
            if (!document) {
                throw MessageError(texts().configParseFailed());
            }
        }
        co_return readLinks(*document);
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("More links could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> Request::checkForUpdate(ApiService& api)
{
    try {
        const std::optional<Json> record = co_await api.checkAppUpdate();
        if (!record) {
            co_return std::nullopt;
        }
        const QString version = trimmedText(*record, "version");
        if (version.isEmpty()) {
            co_return std::nullopt;
        }
        const auto prepared = [](QString text) { return text.remove(u'v').trimmed(); };
        qint64 force = 0;
        if (const Json value = record->value("forceUpdate", Json()); value.is_number_integer()) {
            force = value.get<qint64>();
        } else if (!value.is_null()) {
            force = jsonValueText(value).toLongLong();
        }
        if (utils::compareVersions(prepared(version), prepared(_environment.appVersion())) <= 0) {
            co_return std::nullopt;
        }
        const Json download = record->value("download_url", Json());
        const bool safe = download.is_string() && isSafeDownloadUrl(qstr(download));
        const QString body = trimmedText(*record, "body");
        Json offer = Json::object();
        offer["tag_name"] = jsonFrom(version);
        offer["name"] = jsonFrom(version);
        offer["version"] = jsonFrom(version);
        offer["body"] = jsonFrom(body.isEmpty() ? texts().newVersionAvailable() : body);
        offer["html_url"] = safe ? download : Json("");
        offer["download_url"] = safe ? download : Json();
        offer["forceUpdate"] = force == 1 ? 1 : 0;
        co_return offer;
    } catch (const std::exception& e) {
        CommonPrint::log(QStringLiteral("Update offer not made: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

} // namespace korvel::panel
