/*
 * Checks how the core configuration and its tun, dns and fallback-filter sections are read from
 * JSON, written back and printed. A sample with many fields moved off their defaults goes through
 * toJson and readRecord and must come back equal, while small JSON texts probe single fields. Two
 * kinds of reader are compared: the plain one throws on a value it cannot use, and the tolerant
 * ones for tun and dns replace just the bad field with its default. The cases share no state, so
 * each builds its own values and they can run in any order.
 */
#include "models/clash_config.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Supplies the round-trip test with values that differ from the defaults. A field left at its
// default would compare equal even if the writer or reader skipped it, so a newly added field
// should get a non-default value here too. The controller secret is left unset because toJson does
// not write it.
ClashConfig changedClashConfig()
{
    ClashConfig c;
    c.mixedPort = 7890;
    c.socksPort = 1080;
    c.mode = Mode::global;
    c.allowLan = true;
    c.logLevel = LogLevel::debug;
    c.findProcessMode = FindProcessMode::off;
    c.tun.enable = true;
    c.tun.stack = TunStack::gvisor;
    c.tun.routeAddress = {QStringLiteral("0.0.0.0/1")};
    c.dns.enhancedMode = DnsMode::redirHost;
    c.dns.nameserverPolicy.insert(QStringLiteral("+.lan"), QStringLiteral("192.168.1.1"));
    c.dns.fallbackFilter.geoipCode = QStringLiteral("US");
    // The map returned by copyWithResource must be assigned back, since the map passed in is not
    // modified.
    c.geoXUrl = copyWithResource(c.geoXUrl, GeoResource::ASN, QStringLiteral("https://mirror.test/asn.mmdb"));
    c.geodataLoader = GeodataLoader::standard;
    c.proxyGroups = {readRecord<ProxyGroup>(json(R"({"id":5,"name":"G","type":"fallback","use":["p"]})"))};
    c.rule = {QStringLiteral("MATCH,DIRECT")};
    c.globalUa = QStringLiteral("ua/1");
    c.externalController = ExternalControllerStatus::open;
    c.hosts.insert(QStringLiteral("a.test"), QStringLiteral("1.2.3.4, 5.6.7.8"));
    return c;
}

TEST(ClashConfig, EmptyObjectReadsDefaults)
{
    const ClashConfig c = readRecord<ClashConfig>(Json::object());
    EXPECT_EQ(c, ClashConfig{});
    EXPECT_EQ(c.mixedPort, 7892);
    EXPECT_EQ(c.logLevel, LogLevel::error);
    EXPECT_EQ(c.findProcessMode, FindProcessMode::always);
    EXPECT_EQ(c.keepAliveInterval, 30);
    EXPECT_EQ(c.geoUpdateInterval, 24);
    EXPECT_EQ(c.geodataLoader, GeodataLoader::memconservative);
    // Comparing lists checks the order as well as the set of resources; the written geox-url
    // object follows the same order.
    EXPECT_EQ(c.geoXUrl.keys(),
              (QList<GeoResource>{GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE}));
    EXPECT_TRUE(c.geoXUrl.value(GeoResource::MMDB).endsWith(u"geoip.metadb"));
    EXPECT_TRUE(c.geoXUrl.value(GeoResource::ASN).endsWith(u"GeoLite2-ASN.mmdb"));
    EXPECT_TRUE(c.geoXUrl.value(GeoResource::GEOIP).endsWith(u"geoip.dat"));
    EXPECT_TRUE(c.geoXUrl.value(GeoResource::GEOSITE).endsWith(u"geosite.dat"));
}

TEST(ClashConfig, DefaultIsWrittenWithTheCoreKeys)
{
    const Json written = toJson(ClashConfig{});
    QStringList keys;
    for (auto it = written.begin(); it != written.end(); ++it) {
        keys.append(qstr(it.key()));
    }
    // The order of the keys is part of the check. Sorted keys would begin with allow-lan, so the
    // list matches only while Json keeps insertion order and toJson writes the fields in this
    // sequence.
    EXPECT_EQ(keys, QStringList({"mixed-port",
                                 "socks-port",
                                 "port",
                                 "redir-port",
                                 "tproxy-port",
                                 "mode",
                                 "allow-lan",
                                 "log-level",
                                 "ipv6",
                                 "find-process-mode",
                                 "keep-alive-interval",
                                 "unified-delay",
                                 "tcp-concurrent",
                                 "tun",
                                 "dns",
                                 "geox-url",
                                 "geodata-loader",
                                 "geo-auto-update",
                                 "geo-update-interval",
                                 "proxy-groups",
                                 "rule",
                                 "global-ua",
                                 "external-controller",
                                 "hosts"}));
    // An unset user agent is written as an explicit null; the key is not dropped, which the key
    // list above also requires.
    EXPECT_TRUE(written["global-ua"].is_null());
    EXPECT_EQ(written["external-controller"], "");
    EXPECT_EQ(written["geox-url"].size(), 4u);
    EXPECT_TRUE(written["geox-url"].contains("geosite"));
    EXPECT_EQ(written["tun"].size(), 6u);
    EXPECT_EQ(written["dns"].size(), 18u);
    EXPECT_EQ(written["dns"]["fallback-filter"].size(), 5u);
    EXPECT_EQ(written["dns"]["enhanced-mode"], "fake-ip");
}

TEST(ClashConfig, RoundTrip)
{
    const ClashConfig c = changedClashConfig();
    EXPECT_EQ(readRecord<ClashConfig>(toJson(c)), c);
    // The open state is stored as the controller address, not as the enumerator name, so the
    // reader has to map that exact text back.
    EXPECT_EQ(toJson(c)["external-controller"], "127.0.0.1:9090");
    EXPECT_EQ(readRecord<Tun>(toJson(c.tun)), c.tun);
    EXPECT_EQ(readRecord<Dns>(toJson(c.dns)), c.dns);
    EXPECT_EQ(readRecord<FallbackFilter>(toJson(c.dns.fallbackFilter)), c.dns.fallbackFilter);
}

TEST(ClashConfig, EnumerationFields)
{
    // Unknown text here reads as off, whereas a missing key reads as always. The fallback for bad
    // text is therefore not the field's default.
    EXPECT_EQ(readRecord<ClashConfig>(json(R"({"find-process-mode":"sometimes"})")).findProcessMode,
              FindProcessMode::off);
    EXPECT_EQ(readRecord<ClashConfig>(json(R"({"find-process-mode":"off"})")).findProcessMode, FindProcessMode::off);

    // These fields have no fallback for unknown text: matching is exact, so Rule with a capital
    // fails, and the message lists the accepted values in a fixed order. The last row shows that
    // the leniency of find-process-mode covers text alone, as the number 3 still throws.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"mode":"Rule"})", "`Rule` is not one of the supported values: rule, global, direct"},
        {R"({"log-level":"trace"})", "`trace` is not one of the supported values: debug, info, warning, error, silent"},
        {R"({"geodata-loader":"fast"})", "`fast` is not one of the supported values: standard, memconservative"},
        {R"({"external-controller":"127.0.0.1:9091"})",
         "`127.0.0.1:9091` is not one of the supported values: , 127.0.0.1:9090"},
        {R"({"find-process-mode":3})", "`3` is not one of the supported values: always, off"},
    };
    for (const auto& c : cases) {
        try {
            readRecord<ClashConfig>(json(c.json));
            // Reached when the read returns without throwing. An exception of another type is not
            // caught below and fails the test through the framework.
            ADD_FAILURE() << c.json;
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ClashConfig, WrongTypesFail)
{
    // One wrong type per text, with no conversion attempted: the port "7890" is rejected although
    // it holds digits. List items and map values are checked too, and a proxy group with just a
    // name fails because, unlike the config itself, it has fields that cannot be left out.
    for (const char* text : {R"({"tun":"on"})", R"({"dns":[]})", R"({"geox-url":"x"})", R"({"mixed-port":"7890"})",
                             R"({"rule":[1]})", R"({"hosts":{"a":1}})", R"({"proxy-groups":[{"name":"G"}]})"}) {
        EXPECT_ANY_THROW(readRecord<ClashConfig>(json(text))) << text;
    }
}

TEST(ClashConfig, GeoUrlsAreReadEntryByEntry)
{
    // The geo-ip entry alone changes the result. The number under mmdb, the unknown name and the
    // upper-case GEOSITE leave the default addresses in place without an error, although a
    // geox-url that is not an object fails as a whole.
    const ClashConfig c = readRecord<ClashConfig>(
        json(R"({"geox-url":{"geo-ip":"https://g.test/ip.dat","asn":"","other":"https://o.test","mmdb":5,)"
             R"("GEOSITE":"https://upper.test"}})"));
    GeoResourceUrlMap expected = defaultGeoXUrl();
    expected.insert(GeoResource::GEOIP, QStringLiteral("https://g.test/ip.dat"));
    EXPECT_EQ(c.geoXUrl, expected);

    const GeoResourceUrlMap source = defaultGeoXUrl();
    const GeoResourceUrlMap changed = copyWithResource(source, GeoResource::GEOSITE, QStringLiteral("https://s.test"));
    EXPECT_EQ(source, defaultGeoXUrl());
    // Replacing an entry keeps its position; removing and appending it would change the key order
    // that the written form depends on.
    EXPECT_EQ(changed.keys(), source.keys());
    EXPECT_EQ(changed.value(GeoResource::GEOSITE), u"https://s.test");
    EXPECT_EQ(geoResourceUrlMapRaw(changed).keys(), QList<QString>({"mmdb", "asn", "geoip", "geosite"}));
}

TEST(Tun, RealTunAlwaysRoutesEverything)
{
    Tun tun;
    tun.enable = true;
    tun.device = QStringLiteral("dev");
    tun.routeAddress = {QStringLiteral("10.0.0.0/8")};
    for (RouteMode mode : enumValues<RouteMode>()) {
        Tun expected = tun;
        expected.autoRoute = true;
        expected.routeAddress = {};
        EXPECT_EQ(tun.getRealTun(mode), expected);
    }
}

// A bad field costs only that field; a readable section reads exactly as the plain reader reads it.
TEST(Tun, SafeReaderFallsBackFieldByField)
{
    EXPECT_EQ(Tun::safeFormJson(Json()), Tun{});
    EXPECT_EQ(Tun::safeFormJson(json("[]")), Tun{});
    // The unknown stack and the text given for dns-hijack fall back to their defaults, while
    // enable and device keep the values read.
    const Tun tun = Tun::safeFormJson(json(R"({"enable":true,"stack":"lwip","device":"my-tun","dns-hijack":"x"})"));
    Tun expected;
    expected.enable = true;
    expected.device = QStringLiteral("my-tun");
    EXPECT_EQ(tun, expected);
    EXPECT_THROW(readRecord<Tun>(json(R"({"stack":"lwip"})")), InvalidArgument);

    // The config reads its tun section through the tolerant reader, so lwip becomes mixed and
    // enable survives. A section that is not an object, such as "tun":"on", still throws.
    const ClashConfig c = readRecord<ClashConfig>(json(R"({"mixed-port":1,"tun":{"stack":"lwip","enable":true}})"));
    EXPECT_EQ(c.mixedPort, 1);
    EXPECT_TRUE(c.tun.enable);
    EXPECT_EQ(c.tun.stack, TunStack::mixed);
}

TEST(Dns, EmptyObjectReadsDefaults)
{
    const Dns dns = readRecord<Dns>(Json::object());
    EXPECT_EQ(dns, Dns{});
    EXPECT_EQ(dns.listen, u"0.0.0.0:1053");
    EXPECT_EQ(dns.fakeIpRange, u"198.18.0.1/16");
    EXPECT_EQ(dns.enhancedMode, DnsMode::fakeIp);
    EXPECT_EQ(dns.defaultNameserver, QList<QString>{"223.5.5.5"});
    EXPECT_EQ(dns.fakeIpFilter.size(), 2);
    EXPECT_EQ(dns.fakeIpFilter.first(), u"*.lan");
    // The size is asserted fatally because the entries are indexed next. Their order is checked as
    // well.
    ASSERT_EQ(dns.nameserverPolicy.size(), 3);
    EXPECT_EQ(dns.nameserverPolicy.entries()[0].second, u"114.114.114.114");
    EXPECT_TRUE(dns.nameserverPolicy.entries()[1].first.startsWith(u"+."));
    EXPECT_EQ(dns.nameserverPolicy.entries()[1].second, u"10.0.0.1");
    EXPECT_EQ(dns.nameserverPolicy.entries()[2].first, u"geosite:cn");
    // The geosite:cn policy and the proxy server list below both reuse the first default
    // nameserver, so these defaults have to change together.
    EXPECT_EQ(dns.nameserverPolicy.entries()[2].second, dns.nameserver.first());
    EXPECT_EQ(dns.nameserver.size(), 2);
    for (const QString& server : dns.nameserver) {
        EXPECT_TRUE(server.endsWith(u"/dns-query")) << server.toStdString();
    }
    EXPECT_EQ(dns.fallback.size(), 2);
    for (const QString& server : dns.fallback) {
        EXPECT_TRUE(server.startsWith(u"tls://")) << server.toStdString();
    }
    EXPECT_EQ(dns.proxyServerNameserver, QList<QString>{dns.nameserver.first()});
    EXPECT_TRUE(dns.fallbackFilter.geoip);
    EXPECT_EQ(dns.fallbackFilter.geoipCode, u"CN");
    EXPECT_EQ(dns.fallbackFilter.ipcidr, QList<QString>{"240.0.0.0/4"});
    EXPECT_EQ(dns.fallbackFilter.domain.size(), 3);

    Dns disabled;
    disabled.enable = false;
    EXPECT_EQ(readRecord<Dns>(json(R"({"enable":false})")), disabled);
    EXPECT_EQ(readRecord<Dns>(toJson(Dns{})), Dns{});
}

TEST(Dns, PlainReaderFailsSafeReaderKeepsReadableFields)
{
    EXPECT_EQ(readRecord<Dns>(json(R"({"enhanced-mode":"fake-ip"})")).enhancedMode, DnsMode::fakeIp);
    // The plain reader reports an unknown enumeration text as InvalidArgument and a value of the
    // wrong JSON type as TypeError, including inside nested objects.
    EXPECT_THROW(readRecord<Dns>(json(R"({"enhanced-mode":"fakeip"})")), InvalidArgument);
    EXPECT_THROW(readRecord<Dns>(json(R"({"nameserver-policy":{"a":1}})")), TypeError);
    EXPECT_THROW(readRecord<Dns>(json(R"({"fallback-filter":{"geoip":"no"}})")), TypeError);

    Dns expected;
    expected.enable = false;
    expected.listen = QStringLiteral("127.0.0.1:53");
    expected.fallbackFilter.geoipCode = QStringLiteral("US");
    // Tolerance reaches into the nested filter: geoip given as "no" returns to true while
    // geoip-code keeps US. The policy map is replaced as a whole, so its one bad value brings back
    // the default entries.
    EXPECT_EQ(Dns::safeDnsFromJson(json(R"({"enable":false,"enhanced-mode":"fakeip","listen":"127.0.0.1:53",)"
                                        R"("nameserver-policy":{"a":1},)"
                                        R"("fallback-filter":{"geoip":"no","geoip-code":"US"}})")),
              expected);
    EXPECT_EQ(Dns::safeDnsFromJson(Json()), Dns{});

    FallbackFilter filter;
    filter.geoip = false;
    EXPECT_EQ(readRecord<FallbackFilter>(json(R"({"geoip":false})")), filter);
}

TEST(ClashConfig, StringFormHidesTheControllerSecret)
{
    ClashConfig c;
    // A distinctive text makes a leak easy to find. The printed form shows a placeholder as its
    // last field, and the JSON form has no such key, so the value does not survive a save and
    // reload.
    c.secret = QStringLiteral("s3cr3t-value");
    const QString form = toString(c);
    EXPECT_TRUE(form.startsWith(u"ClashConfig(mixedPort: 7892, "));
    EXPECT_FALSE(form.contains(u"s3cr3t-value"));
    EXPECT_TRUE(form.endsWith(u"secret: <hidden>)"));
    EXPECT_FALSE(toJson(c).contains("secret"));
}

} // namespace
} // namespace korvel
