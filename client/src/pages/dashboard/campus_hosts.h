#pragma once

// Where campus-network mode gets the addresses it pins: the service's published entries, or else the server
// domains of the current profile, each resolved through four public DNS-over-HTTPS resolvers at once with the
// operator's client subnet, the first usable answer winning. Nothing here raises: unreadable files, a silent
// core, unreachable resolvers and malformed answers all give empty results.

#include "base/collections.h"
#include "base/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvel::dashboard {

using HostsMap = Map<QString, QString>;

// "<address> <domain>" entries split at single spaces; anything but exactly two parts is dropped, a later entry
// for a domain replaces an earlier one.
HostsMap parseCampusHosts(const QStringList& entries);

// A server value worth resolving: not empty, not an IPv4 address, not an IPv6 one (a ":" in 3 or more characters).
bool isServerDomain(const QString& value);
// A raw server value reduced to the bare name: quoted text, else cut at a space, comma or "#" after the first
// character.
QString cleanServerString(const QString& value);
// The value after the first ":" of a JSON-style line, unquoted, without "," and "}"; none when empty.
std::optional<QString> extractJsonStyleServerValue(const QString& line);
// The server domains of a profile's text, from its proxies section only, each once in order.
QStringList parseDomainsFromYaml(const QString& text);
// The server domains of the core's parsed configuration ("proxies" objects' "server"), each once in order.
QStringList domainsFromCoreConfig(const Json& config);

// The profile's domains: its file deciphered as the core reads it and scanned, else (nothing found or unreadable)
// the core's view of the profile.
QCoro::Task<QStringList> extractServerDomains(QString profilePath, std::function<QCoro::Task<Json>()> coreConfig);

// One resolver: its base address (scheme and host) and its JSON path.
struct DohResolver {
    QUrl base;
    QString path;
};

// DNSPod, AliDNS, Cloudflare and Google Public DNS, in the order they are asked.
QList<DohResolver> publicDohResolvers();

// The four resolvers share one network client for the life of the object.
class CampusResolver {
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 3;
    static constexpr int kGroupSize = 5;

    explicit CampusResolver(QList<DohResolver> resolvers = publicDohResolvers());
    ~CampusResolver();

    // The first IPv4 address any resolver gives for the domain, none when all fail or give no A record.
    QCoro::Task<std::optional<QString>> queryDomainIp(QString domain, std::optional<QString> subnet);
    // The domains that resolved, five at a time, in list order.
    QCoro::Task<HostsMap> buildHostsFromDomains(QStringList domains, std::optional<QString> subnet);

    // The process-wide resolver over the public resolvers.
    static CampusResolver& shared();

private:
    QList<DohResolver> _resolvers;
    std::unique_ptr<QNetworkAccessManager> _network;
};

// The address of a resolver's JSON answer: status 200 and the first "Answer" entry of type 1 with data.
std::optional<QString> addressFromDohAnswer(int status, const QByteArray& body);

} // namespace korvel::dashboard
