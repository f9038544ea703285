#pragma once

// The user's patch of the proxy core's configuration, laid over every profile before the core gets it. The JSON
// forms use the core's own dash-separated keys, so a patch reads like a fragment of the core's configuration.

#include "base/record.h"
#include "enum/enum.h"
#include "models/rule.h"
#include "models/setting_list.h"

#include <korvel/build_settings.h>

namespace korvel {

// The TUN section. The core never gets it as stored: see getRealTun().
struct Tun {
    bool enable = false;
    QString device = QStringLiteral("Korvel");
    bool autoRoute = false;
    TunStack stack = TunStack::mixed;
    QList<QString> dnsHijack{QStringLiteral("any:53")};
    QList<QString> routeAddress;

    // Null or not an object gives the default section; an unreadable field its default, the others as stored.
    static Tun safeFormJson(const Json& json);
    // What the core receives: auto-route on and no route addresses, whatever is stored, for either route mode.
    Tun getRealTun(RouteMode routeMode) const;
};
KORVEL_RECORD(Tun, KORVEL_FIELD(enable), KORVEL_FIELD(device), KORVEL_FIELD(autoRoute).key("auto-route"),
              KORVEL_FIELD(stack), KORVEL_FIELD(dnsHijack).key("dns-hijack"),
              KORVEL_FIELD(routeAddress).key("route-address"))

// Decides when the fallback servers answer.
struct FallbackFilter {
    bool geoip = true;
    QString geoipCode = QStringLiteral("CN");
    QList<QString> geosite;
    QList<QString> ipcidr{QStringLiteral("240.0.0.0/4")};
    QList<QString> domain = settingList(settings::DnsFallbackFilterDomains);
};
KORVEL_RECORD(FallbackFilter, KORVEL_FIELD(geoip), KORVEL_FIELD(geoipCode).key("geoip-code"), KORVEL_FIELD(geosite),
              KORVEL_FIELD(ipcidr), KORVEL_FIELD(domain))

// The DNS section of the patch. Policy values may name several servers separated by commas, blanks or
// semicolons; the profile builder splits them.
struct Dns {
    bool enable = true;
    QString listen = QStringLiteral("0.0.0.0:1053");
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = true;
    QList<QString> defaultNameserver{QStringLiteral("223.5.5.5")};
    DnsMode enhancedMode = DnsMode::fakeIp;
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QList<QString> fakeIpFilter{QStringLiteral("*.lan"), QString::fromUtf8(settings::DnsFakeIpFilterImHost)};
    Map<QString, QString> nameserverPolicy{
        {QString::fromUtf8(settings::DnsPolicySearchHost), QStringLiteral("114.114.114.114")},
        {QString::fromUtf8(settings::DnsPolicyCompanyPattern), QStringLiteral("10.0.0.1")},
        {QStringLiteral("geosite:cn"), QString::fromUtf8(settings::DnsDohDnspod)},
    };
    QList<QString> nameserver{QString::fromUtf8(settings::DnsDohDnspod), QString::fromUtf8(settings::DnsDohAlidns)};
    QList<QString> fallback = settingList(settings::DnsFallbackTls);
    QList<QString> proxyServerNameserver{QString::fromUtf8(settings::DnsDohDnspod)};
    QList<QString> directNameserver;
    bool directNameserverFollowPolicy = false;
    FallbackFilter fallbackFilter;

    // The section read from json; null, not an object or unreadable fields give the defaults of what cannot be
    // read, the others as stored.
    static Dns safeDnsFromJson(const Json& json);
};
KORVEL_RECORD(Dns, KORVEL_FIELD(enable), KORVEL_FIELD(listen), KORVEL_FIELD(preferH3).key("prefer-h3"),
              KORVEL_FIELD(useHosts).key("use-hosts"), KORVEL_FIELD(useSystemHosts).key("use-system-hosts"),
              KORVEL_FIELD(respectRules).key("respect-rules"), KORVEL_FIELD(ipv6),
              KORVEL_FIELD(defaultNameserver).key("default-nameserver"),
              KORVEL_FIELD(enhancedMode).key("enhanced-mode"), KORVEL_FIELD(fakeIpRange).key("fake-ip-range"),
              KORVEL_FIELD(fakeIpFilter).key("fake-ip-filter"), KORVEL_FIELD(nameserverPolicy).key("nameserver-policy"),
              KORVEL_FIELD(nameserver), KORVEL_FIELD(fallback),
              KORVEL_FIELD(proxyServerNameserver).key("proxy-server-nameserver"),
              KORVEL_FIELD(directNameserver).key("direct-nameserver"),
              KORVEL_FIELD(directNameserverFollowPolicy).key("direct-nameserver-follow-policy"),
              KORVEL_FIELD(fallbackFilter).key("fallback-filter"))

using GeoResourceUrlMap = Map<GeoResource, QString>;

// The four default geo data sources, in GeoResource order.
GeoResourceUrlMap defaultGeoXUrl();
// The core's form: keyed "mmdb", "asn", "geoip", "geosite", in the source's order.
Map<QString, QString> geoResourceUrlMapRaw(const GeoResourceUrlMap& map);
// A copy with resource set to url, in place when present, else appended.
GeoResourceUrlMap copyWithResource(const GeoResourceUrlMap& map, GeoResource resource, const QString& url);

// The mixed port of a new configuration, and of the fallback proxy's core.
inline constexpr qint64 kDefaultMixedPort = 7892;

// The scalar settings among these fields are declared in core_settings.h (when they reach the core, checks, rows).
struct ClashConfig {
    qint64 mixedPort = kDefaultMixedPort;
    qint64 socksPort = 0;
    qint64 port = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = true;
    FindProcessMode findProcessMode = FindProcessMode::always;
    qint64 keepAliveInterval = 30;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    GeoResourceUrlMap geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    bool geoAutoUpdate = false;
    qint64 geoUpdateInterval = 24;
    // Carried only: the groups and rules that reach the core are the database's.
    QList<ProxyGroup> proxyGroups;
    QList<QString> rule;
    // Null: the profile builder writes the client's default User-Agent.
    std::optional<QString> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    Map<QString, QString> hosts;
    // The core's `secret` for its external controller. Held at run time only: it is kept in the encrypted
    // preferences, never in the stored document, and the string form hides it.
    QString secret;

    static FindProcessMode readFindProcessMode(const Json& json);
    static Tun readTun(const Json& json);
    static Dns readDns(const Json& json);
    static GeoResourceUrlMap readGeoXUrl(const Json& json);
};
KORVEL_RECORD(ClashConfig, KORVEL_FIELD(mixedPort).key("mixed-port"), KORVEL_FIELD(socksPort).key("socks-port"),
              KORVEL_FIELD(port), KORVEL_FIELD(redirPort).key("redir-port"),
              KORVEL_FIELD(tproxyPort).key("tproxy-port"), KORVEL_FIELD(mode), KORVEL_FIELD(allowLan).key("allow-lan"),
              KORVEL_FIELD(logLevel).key("log-level"), KORVEL_FIELD(ipv6),
              KORVEL_FIELD(findProcessMode).key("find-process-mode").readWith(&ClashConfig::readFindProcessMode),
              KORVEL_FIELD(keepAliveInterval).key("keep-alive-interval"),
              KORVEL_FIELD(unifiedDelay).key("unified-delay"), KORVEL_FIELD(tcpConcurrent).key("tcp-concurrent"),
              KORVEL_FIELD(tun).readWith(&ClashConfig::readTun), KORVEL_FIELD(dns).readWith(&ClashConfig::readDns),
              KORVEL_FIELD(geoXUrl).key("geox-url").readWith(&ClashConfig::readGeoXUrl),
              KORVEL_FIELD(geodataLoader).key("geodata-loader"), KORVEL_FIELD(geoAutoUpdate).key("geo-auto-update"),
              KORVEL_FIELD(geoUpdateInterval).key("geo-update-interval"), KORVEL_FIELD(proxyGroups).key("proxy-groups"),
              KORVEL_FIELD(rule), KORVEL_FIELD(globalUa).key("global-ua"),
              KORVEL_FIELD(externalController).key("external-controller"), KORVEL_FIELD(hosts),
              KORVEL_FIELD(secret).noJson())

// The generic form with the secret hidden.
QString toString(const ClashConfig& config);

} // namespace korvel
