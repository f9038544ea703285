/*
 * Finds the server domains of a profile and looks up their addresses over DNS-over-HTTPS, giving a
 * map from domain to address. extractServerDomains scans the profile's text first and asks the
 * core for its configuration only when that yields nothing; both ways pass their values through
 * collect, which cleans, filters and deduplicates them. CampusResolver then takes the domains in
 * groups, and for each domain races all its resolvers through a DomainQuery they share. Failures
 * along the way are logged or skipped, so the caller gets a shorter result rather than an
 * exception. parseCampusHosts builds the same kind of map from ready-made text entries.
 */
#include "pages/dashboard/campus_hosts.h"

#include "async/completion.h"
#include "base/json.h"
#include "storage/config_encrypt.h"
#include "util/common_print.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace korvel::dashboard {

namespace {

// The value is cleaned before it is tested and remembered, so a quoted and a bare spelling of one
// name count as the same. The set finds duplicates, while the list keeps the order of first
// appearance.
void collect(QStringList& out, QSet<QString>& seen, const QString& raw)
{
    const QString value = cleanServerString(raw);
    if (isServerDomain(value) && !seen.contains(value)) {
        seen.insert(value);
        out.append(value);
    }
}

bool startsWithQuoteAndEnds(const QString& s, QChar quote)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    return s.size() >= 2 && s.startsWith(quote) && s.endsWith(quote);
}

} // namespace

HostsMap parseCampusHosts(const QStringList& entries)
{
    HostsMap hosts;
    for (const QString& entry : entries) {
        if (entry.trimmed().isEmpty()) {
            continue;
        }
        const QStringList parts = entry.split(QLatin1Char(' '));
        if (parts.size() == 2) {
            hosts.insert(parts.at(1), parts.at(0));
        }
    }
    return hosts;
}

bool isServerDomain(const QString& value)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3}\\.){3}\\d{1,3}$"));
    if (value.isEmpty() || ipv4.match(value).hasMatch()) {
        return false;
    }
    // A colon marks an IPv6 address such as ::1, but it also refuses a name with a port, such as
    // a.example:443.
    return !(value.contains(QLatin1Char(':')) && value.size() >= 3);
}

// Cuts a server value out of the rest of its line. A quoted value ends at the matching quote, and
// without one the text is returned as it is. A bare value ends at the first space, comma or hash:
// "a.example, port: 443" is cut at index 9 and gives a.example.
QString cleanServerString(const QString& value)
{
    const QString text = value.trimmed();
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        if (text.startsWith(quote)) {
            const qsizetype end = text.indexOf(quote, 1);
            return end > 0 ? text.mid(1, end - 1).trimmed() : text;
        }
    }
    qsizetype cut = text.size();
    for (const QChar stop : {QLatin1Char(' '), QLatin1Char(','), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop, 1);
        if (at > 0) {
            cut = std::min(cut, at);
        }
    }
    return text.left(cut).trimmed();
}

// Takes what follows the first colon. For the line "server": "a.example", the trailing comma keeps
// the quotes from being stripped in the first step; the comma is then removed and the quotes stay,
// to be taken off by cleanServerString in collect. A line with no colon or nothing left after it
// gives no value.
std::optional<QString> extractJsonStyleServerValue(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0 || colon + 1 >= line.size()) {
        return std::nullopt;
    }
    QString rest = line.mid(colon + 1).trimmed();
    if (startsWithQuoteAndEnds(rest, QLatin1Char('"')) || startsWithQuoteAndEnds(rest, QLatin1Char('\''))) {
        rest = rest.mid(1, rest.size() - 2);
    }
    rest.remove(QLatin1Char(','));
    rest.remove(QLatin1Char('}'));
    rest = rest.trimmed();
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    return rest;
}

// Scans line by line instead of parsing YAML, and reads server values only inside the proxies
// section. Block entries, inline maps and JSON-style keys are all recognised by the server key in
// the line.
QStringList parseDomainsFromYaml(const QString& text)
{
    QStringList found;
    QSet<QString> seen;
    bool inSection = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const QString lower = trimmed.toLower();
        if (trimmed.startsWith(QLatin1String("proxies:")) || trimmed.startsWith(QLatin1String("Proxy:"))
            || lower.startsWith(QLatin1String("proxy:"))) {
            inSection = true;
            continue;
        }
        // An unindented key such as rules: ends the section, while one that starts with proxy does
        // not. Indentation is read from the raw line because trimming removes it. Lines starting
        // with a dash are excluded, since YAML allows list items at the left margin.
        if (inSection && !trimmed.isEmpty() && !line.startsWith(QLatin1Char(' ')) && !line.startsWith(QLatin1Char('\t'))
            && !trimmed.startsWith(QLatin1Char('#')) && !trimmed.startsWith(QLatin1Char('-'))
            && trimmed.contains(QLatin1Char(':')) && !lower.startsWith(QLatin1String("proxy"))) {
            break;
        }
        if (!inSection) {
            continue;
        }
        std::optional<QString> raw;
        // A quoted key does not match this first test, because its closing quote stands between
        // server and the colon; it falls to the next branch.
        if (trimmed.contains(QLatin1String("server:"))) {
            const QStringList parts = trimmed.split(QStringLiteral("server:"));
            if (parts.size() >= 2) {
                raw = parts.at(1).trimmed();
            }
        } else if (trimmed.contains(QLatin1String("\"server\":")) || trimmed.contains(QLatin1String("'server':"))) {
            raw = extractJsonStyleServerValue(trimmed);
        } else if (trimmed.contains(QLatin1String("server ="))) {
            const QStringList parts = trimmed.split(QStringLiteral("server ="));
            if (parts.size() >= 2) {
                raw = parts.at(1).trimmed();
            }
        }
        if (raw && !raw->isEmpty()) {
            collect(found, seen, *raw);
        }
    }
    return found;
}

// Takes the servers from the parsed configuration. Entries whose server is not a string or is
// empty are skipped, and addresses are dropped by collect.
QStringList domainsFromCoreConfig(const Json& config)
{
    QStringList found;
    QSet<QString> seen;
    const Json& proxies = jsonField(config, "proxies");
    if (!proxies.is_array()) {
        return found;
    }
    for (const Json& proxy : proxies) {
        const Json& server = jsonField(proxy, "server");
        if (server.is_string() && !server.get_ref<const std::string&>().empty()) {
            collect(found, seen, qstr(server));
        }
    }
    return found;
}

// The parameters are taken by value because the coroutine may suspend at coreConfig, and
// references could dangle by then. A missing file, a failed decoding and a text without domains
// all lead on to the core; if that is not given or throws too, the result is an empty list.
QCoro::Task<QStringList> extractServerDomains(QString profilePath, std::function<QCoro::Task<Json>()> coreConfig)
{
    // The file is stored enciphered; read it the way the core does before scanning it.
    QFile file(profilePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        try {
            const QString text = storage::decodeConfigFile(bytes);
            if (!text.trimmed().isEmpty()) {
                const QStringList domains = parseDomainsFromYaml(text);
                if (!domains.isEmpty()) {
                    co_return domains;
                }
            }
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("Reading the profile for campus hosts"), LogLevel::info);
        }
    }
    if (!coreConfig) {
        co_return QStringList();
    }
    try {
        const Json config = co_await coreConfig();
        co_return domainsFromCoreConfig(config);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("Asking the core for the profile's servers"), LogLevel::info);
    }
    co_return QStringList();
}

// Path and host are kept apart because the resolvers do not agree on the path; queryDomainIp joins
// them and adds the query.
QList<DohResolver> publicDohResolvers()
{
    return {
        {QUrl(QStringLiteral("https://doh.pub")), QStringLiteral("/dns-query")},
        {QUrl(QStringLiteral("https://dns.alidns.com")), QStringLiteral("/resolve")},
        {QUrl(QStringLiteral("https://cloudflare-dns.com")), QStringLiteral("/dns-query")},
        {QUrl(QStringLiteral("https://dns.google")), QStringLiteral("/resolve")},
    };
}

std::optional<QString> addressFromDohAnswer(int status, const QByteArray& body)
{
    if (status != 200) {
        return std::nullopt;
    }
    Json json;
    try {
        json = parseJson(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json& answers = jsonField(json, "Answer");
    if (!answers.is_array()) {
        return std::nullopt;
    }
    for (const Json& answer : answers) {
        const Json& type = jsonField(answer, "type");
        const bool a = (type.is_number_integer() && type.get<qint64>() == 1) || (type.is_string() && qstr(type) == "1");
        const Json& data = jsonField(answer, "data");
        if (a && !data.is_null()) {
            return jsonValueText(data);
        }
    }
    return std::nullopt;
}

CampusResolver::CampusResolver(QList<DohResolver> resolvers)
    : _resolvers(std::move(resolvers)), _network(std::make_unique<QNetworkAccessManager>())
{
}

CampusResolver::~CampusResolver() = default;

CampusResolver& CampusResolver::shared()
{
    // Built on the first call, so its network manager belongs to the thread that makes that call.
    static CampusResolver resolver;
    return resolver;
}

namespace {

// One domain's race: the first address wins and stops the others; all finished without one gives none.
struct DomainQuery {
    Completer<std::optional<QString>> done;
    QList<QPointer<QNetworkReply>> replies;
    int finished = 0;
    int total = 0;
    bool completed = false;

    void settle(std::optional<QString> address)
    {
        if (completed) {
            return;
        }
        // Set before the loop because abort emits finished at once, and the handler of that reply
        // must already see the race as over. It also ensures that done is completed only once.
        completed = true;
        // The others stop; their answers are ignored.
        for (const QPointer<QNetworkReply>& reply : replies) {
            if (reply && reply->isRunning()) {
                reply->abort();
            }
        }
        done.complete(std::move(address));
    }
};

} // namespace

QCoro::Task<std::optional<QString>> CampusResolver::queryDomainIp(QString domain, std::optional<QString> subnet)
{
    if (domain.trimmed().isEmpty() || _resolvers.isEmpty()) {
        co_return std::nullopt;
    }
    // Shared with every reply's handler, so the state lives until the last of them has gone, even
    // after the first address has resumed this coroutine.
    auto query = std::make_shared<DomainQuery>();
    // The total is set before a request starts, so early failures cannot be mistaken for the last
    // ones. With four resolvers, three failures leave the race open and the fourth ends it with no
    // address.
    query->total = static_cast<int>(_resolvers.size());
    for (const DohResolver& resolver : _resolvers) {
        QUrl url = resolver.base;
        url.setPath(resolver.path);
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("name"), domain);
        params.addQueryItem(QStringLiteral("type"), QStringLiteral("A"));
        // Lets a resolver choose its answer for the given network instead of the one the request
        // comes from.
        if (subnet) {
            params.addQueryItem(QStringLiteral("edns_client_subnet"), *subnet);
        }
        url.setQuery(params);
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/dns-json");
        // A resolver that stalls still finishes its reply, so it is counted and cannot hold up the
        // race for good.
        request.setTransferTimeout(kTimeoutMs);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = _network->get(request);
        query->replies.append(reply);
        QObject::connect(reply, &QNetworkReply::finished, reply, [query, reply] {
            // Deletion waits for the event loop because the reply is still emitting this signal.
            // It comes before the test so that replies aborted by settle are freed as well.
            reply->deleteLater();
            if (query->completed) {
                return;
            }
            // Without an HTTP response the attribute is empty and reads as 0, which
            // addressFromDohAnswer turns into no address.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const std::optional<QString> address = reply->error() == QNetworkReply::OperationCanceledError
                                                       ? std::nullopt
                                                       : addressFromDohAnswer(status, reply->readAll());
            ++query->finished;
            if (address) {
                query->settle(address);
            } else if (query->finished >= query->total) {
                query->settle(std::nullopt);
            }
        });
    }
    const std::optional<QString> address = co_await query->done.future();
    co_return address;
}

// Resolves the domains group by group, so that at most kGroupSize races run at a time. A domain
// without an address is simply absent from the map.
QCoro::Task<HostsMap> CampusResolver::buildHostsFromDomains(QStringList domains, std::optional<QString> subnet)
{
    HostsMap hosts;
    for (qsizetype start = 0; start < domains.size(); start += kGroupSize) {
        const QStringList group = domains.mid(start, kGroupSize);
        QList<Future<std::optional<QString>>> running;
        // The whole group is started before the first wait, so its lookups overlap and the group
        // takes about as long as its slowest domain.
        for (const QString& domain : group) {
            running.append(startFuture(queryDomainIp(domain, subnet)));
        }
        for (qsizetype i = 0; i < group.size(); ++i) {
            std::optional<QString> address;
            // The exception is caught per domain: one failed lookup is logged, and the rest of the
            // group is still awaited and stored.
            try {
                address = co_await running.at(i);
            } catch (const std::exception&) {
                CommonPrint::logCaught(QStringLiteral("Resolving %1").arg(group.at(i)), LogLevel::info);
            }
            if (address && !address->isEmpty()) {
                hosts.insert(group.at(i), *address);
            }
        }
    }
    co_return hosts;
}

} // namespace korvel::dashboard
