/*
 * Checks campus mode from its text parsers up to the switch itself. Published entries, profile
 * files and the core's config are reduced to domain names, the resolver turns those into addresses
 * over DNS-over-HTTPS, and the mode pins the result in the hosts of the patch config. The parsers
 * run on literal text, the resolver on local HTTP servers, and the mode on a real provider
 * container and preference file with its outside calls replaced by hooks. Tests of the mode set
 * the rig's fields first, since the hooks read them at the time of the call.
 */
#include "pages/dashboard/campus_hosts.h"
#include "pages/dashboard/campus_mode.h"

#include "dashboard_fixture.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "support/event_wait.h"
#include "http_server/http_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpServer;
using testing::DashboardFixture;

TEST(CampusHostsTest, PublishedEntries)
{
    const HostsMap hosts = parseCampusHosts({QStringLiteral("1.2.3.4 a.example"), QStringLiteral("5.6.7.8 b.example "),
                                             QStringLiteral("5.6.7.8  c.example"), QStringLiteral("   "),
                                             QStringLiteral("9.9.9.9 a.example")});
    EXPECT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts.value(QStringLiteral("a.example")), QStringLiteral("9.9.9.9"));
}

TEST(CampusHostsTest, ServerValues)
{
    // Cleaning trims blanks, takes off quotes and cuts at a comma or a #, so "jp.example.com,
    // port: 443}" ends before the comma. IPv6 brackets stay. Addresses of either family and the
    // empty string are not domains.
    const struct {
        const char* raw;
        const char* clean;
        bool domain;
    } cases[] = {
        {"  hk.example.com  ", "hk.example.com", true},
        {"\"q.example.com\" # note", "q.example.com", true},
        {"'s.example.com', port: 1", "s.example.com", true},
        {"jp.example.com, port: 443}", "jp.example.com", true},
        {"us.example.com#x", "us.example.com", true},
        {"10.0.0.1", "10.0.0.1", false},
        {"[2001:db8::1]", "[2001:db8::1]", false},
        {"2001:db8::1", "2001:db8::1", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const QString clean = cleanServerString(QString::fromUtf8(c.raw));
        EXPECT_EQ(clean, QString::fromUtf8(c.clean));
        EXPECT_EQ(isServerDomain(clean), c.domain);
    }
    // The quotes go when the value is cleaned.
    EXPECT_EQ(cleanServerString(*extractJsonStyleServerValue(QStringLiteral("\"server\": \"a.example\","))),
              QStringLiteral("a.example"));
    // The value after the first colon, whatever key it belongs to.
    EXPECT_EQ(
        cleanServerString(*extractJsonStyleServerValue(QStringLiteral("\"name\": \"HK\", \"server\": \"b.example\""))),
        QStringLiteral("HK\""));
    // Nothing after the colon gives no value at all, so callers have to test the result before
    // they dereference it.
    EXPECT_EQ(extractJsonStyleServerValue(QStringLiteral("\"server\":")), std::nullopt);
}

TEST(CampusHostsTest, ScansOnlyTheProxiesSection)
{
    // Mixes block entries, an inline map and a JSON-style line, with addresses and a repeated name
    // among them.
    const QString text = QStringLiteral("port: 7890\n"
                                        "proxies:\n"
                                        "  - name: HK\n"
                                        "    server: hk.example.com\n"
                                        "  - {name: JP, type: ss, server: jp.example.com, port: 443}\n"
                                        "  - name: IP\n"
                                        "    server: 10.1.2.3\n"
                                        "  - name: V6\n"
                                        "    server: \"2001:db8::1\"\n"
                                        "  - name: again\n"
                                        "    server: hk.example.com\n"
                                        "  - {\"server\": \"js.example.com\",\n"
                                        "proxy-groups:\n"
                                        "  - name: G\n"
                                        "    server: pg.example.com\n"
                                        "rules:\n"
                                        "  - MATCH,DIRECT\n"
                                        "proxies:\n"
                                        "  - server: late.example.com\n");
    // Domains come in file order, with hk.example.com listed once and the addresses left out. The
    // scan runs on through proxy-groups, hence pg.example.com, but the second proxies block after
    // rules is not read, so late.example.com is missing.
    EXPECT_EQ(parseDomainsFromYaml(text),
              (QStringList{"hk.example.com", "jp.example.com", "js.example.com", "pg.example.com"}));
    EXPECT_TRUE(parseDomainsFromYaml(QStringLiteral("proxies:\n  - server: 1.1.1.1\n  - server: '[::1]'\n")).isEmpty());
}

TEST(CampusHostsTest, CoreConfigDomains)
{
    // The list holds an address, an entry that is no object, an empty server and a duplicate, all
    // of which are passed over. The last value is cleaned first: "b.example #c" becomes b.example.
    const Json config = parseJson(QStringLiteral(
        R"({"proxies":[{"server":"a.example"},{"server":"1.2.3.4"},"x",{"server":""},{"server":"a.example"},{"server":"b.example #c"}]})"));
    EXPECT_EQ(domainsFromCoreConfig(config), (QStringList{"a.example", "b.example"}));
    // proxies as an object instead of an array yields an empty list, not an error.
    EXPECT_TRUE(domainsFromCoreConfig(parseJson(QStringLiteral("{\"proxies\":{}}"))).isEmpty());
}

TEST(CampusHostsTest, EncipheredProfileFileIsReadAsTheCoreReadsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.yaml"));
    awaitTask(storage::writeEncryptedConfigFile(path, QStringLiteral("proxies:\n  - name: A\n    server: enc.example\n"
                                                                     "    port: 1\nrules:\n  - MATCH,DIRECT\n")));
    int coreAsked = 0;
    // The captures live in the lambda object, not in the coroutine it starts, so core has to stay
    // alive until each awaited call has finished.
    auto core = [&coreAsked]() -> QCoro::Task<Json> {
        ++coreAsked;
        co_return parseJson(QStringLiteral("{\"proxies\":[{\"server\":\"core.example\"}]}"));
    };
    EXPECT_EQ(awaitTask(extractServerDomains(path, core)), QStringList{QStringLiteral("enc.example")});
    // A domain found in the file is enough, and the core is left alone.
    EXPECT_EQ(coreAsked, 0);

    // Only addresses in the file: the core is asked.
    const QString addresses = dir.filePath(QStringLiteral("2.yaml"));
    awaitTask(storage::writeEncryptedConfigFile(
        addresses, QStringLiteral("proxies:\n  - name: A\n    server: 1.2.3.4\n    port: 1\n")));
    EXPECT_EQ(awaitTask(extractServerDomains(addresses, core)), QStringList{QStringLiteral("core.example")});
    // No file at all: the core again.
    EXPECT_EQ(awaitTask(extractServerDomains(dir.filePath(QStringLiteral("none.yaml")), core)),
              QStringList{QStringLiteral("core.example")});
    // One call for the file holding only an address and one for the missing file.
    EXPECT_EQ(coreAsked, 2);
}

TEST(CampusHostsTest, DohAnswers)
{
    // Record type 1 is an IPv4 address, 5 an alias and 28 an IPv6 address. The alias in front is
    // skipped and the first type 1 record supplies the result.
    EXPECT_EQ(addressFromDohAnswer(200, R"({"Answer":[{"type":5,"data":"cname."},{"type":1,"data":"1.2.3.4"}]})"),
              QStringLiteral("1.2.3.4"));
    // The type may also arrive as a string.
    EXPECT_EQ(addressFromDohAnswer(200, R"({"Answer":[{"type":"1","data":"5.6.7.8"}]})"), QStringLiteral("5.6.7.8"));
    EXPECT_EQ(addressFromDohAnswer(200, R"({"Answer":[{"type":28,"data":"::1"}]})"), std::nullopt);
    EXPECT_EQ(addressFromDohAnswer(200, R"({"Answer":[]})"), std::nullopt);
    // The status is checked as well: the same body that would do with 200 gives nothing with 500.
    EXPECT_EQ(addressFromDohAnswer(500, R"({"Answer":[{"type":1,"data":"1.2.3.4"}]})"), std::nullopt);
    EXPECT_EQ(addressFromDohAnswer(200, "not json"), std::nullopt);
}

// Four stand-in resolvers on loopback.
struct Resolvers {
    // The resolver list holds only the servers' addresses, so this object must outlive the queries
    // made with it.
    HttpServer servers[4];
    QList<DohResolver> list() const
    {
        QList<DohResolver> out;
        for (const HttpServer& s : servers) {
            out.append({QUrl(s.origin()), QStringLiteral("/resolve")});
        }
        return out;
    }
};

HttpReply aRecord(const QString& address)
{
    // The smallest answer addressFromDohAnswer accepts: one record of type 1.
    Json answer = Json::object();
    answer["Answer"] = Json::array({Json{{"type", 1}, {"data", address.toStdString()}}});
    return HttpReply::json(answer);
}

TEST(CampusResolverTest, FirstUsableAnswerWinsAndCarriesTheSubnet)
{
    Resolvers r;
    // Three servers reply properly but with an IPv6 record only. Such a reply must not end the
    // race, or the fourth server's address would be lost whenever it came later.
    for (int i = 0; i < 3; ++i) {
        r.servers[i].handle(QStringLiteral("/resolve"), [](const standin::HttpRequest&) {
            return HttpReply::json(parseJson(QStringLiteral("{\"Answer\":[{\"type\":28,\"data\":\"::1\"}]}")));
        });
    }
    r.servers[3].handle(QStringLiteral("/resolve"),
                        [](const standin::HttpRequest&) { return aRecord(QStringLiteral("7.7.7.7")); });
    CampusResolver resolver(r.list());
    EXPECT_EQ(awaitTask(resolver.queryDomainIp(QStringLiteral("hk.example"), QStringLiteral("202.96.128.0/24"))),
              QStringLiteral("7.7.7.7"));
    // The query carries the name, the record type and the subnet as URL parameters, and the Accept
    // header asks for the JSON form of DNS answers.
    const standin::HttpRequest request = r.servers[3].requestsTo(QStringLiteral("/resolve")).first();
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("name")), QStringLiteral("hk.example"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("type")), QStringLiteral("A"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("edns_client_subnet")), QStringLiteral("202.96.128.0/24"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/dns-json"));

    // Without a subnet the parameter is left out.
    awaitTask(resolver.queryDomainIp(QStringLiteral("jp.example"), std::nullopt));
    EXPECT_FALSE(r.servers[3]
                     .requestsTo(QStringLiteral("/resolve"))
                     .last()
                     .query.hasQueryItem(QStringLiteral("edns_client_subnet")));
}

TEST(CampusResolverTest, NoAnswerAnywhereLeavesTheDomainOut)
{
    Resolvers r;
    // Three ways to fail: a connection dropped without a reply, an error status with plain text,
    // and further down valid JSON that has no Answer.
    r.servers[0].handle(QStringLiteral("/resolve"), [](const standin::HttpRequest&) { return HttpReply::dropped(); });
    r.servers[1].handle(QStringLiteral("/resolve"),
                        [](const standin::HttpRequest&) { return HttpReply::text("oops", 503); });
    r.servers[2].handle(QStringLiteral("/resolve"), [](const standin::HttpRequest& request) {
        // Only this domain resolves.
        return request.query.queryItemValue(QStringLiteral("name")) == QStringLiteral("ok.example")
                   ? aRecord(QStringLiteral("1.1.1.1"))
                   : HttpReply::json(Json::object());
    });
    CampusResolver resolver(r.list());
    EXPECT_EQ(awaitTask(resolver.queryDomainIp(QStringLiteral("gone.example"), std::nullopt)), std::nullopt);
    // A domain that fails is left out of the map rather than stored with an empty address, and it
    // does not stop ok.example from resolving.
    const HostsMap hosts = awaitTask(
        resolver.buildHostsFromDomains({QStringLiteral("gone.example"), QStringLiteral("ok.example")}, std::nullopt));
    EXPECT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts.value(QStringLiteral("ok.example")), QStringLiteral("1.1.1.1"));
}

TEST(CampusResolverTest, DomainsGoFiveAtATime)
{
    Resolvers r;
    for (HttpServer& s : r.servers) {
        s.handle(QStringLiteral("/resolve"), [](const standin::HttpRequest& request) {
            return aRecord(QStringLiteral("2.2.2.") + QString::number(request.query.queryItemValue("name").size()));
        });
    }
    QStringList domains;
    for (int i = 0; i < 12; ++i) {
        domains.append(QStringLiteral("d%1.example").arg(i));
    }
    CampusResolver resolver(r.list());
    const HostsMap hosts = awaitTask(resolver.buildHostsFromDomains(domains, std::nullopt));
    EXPECT_EQ(hosts.size(), 12);
    // The map keeps the order of the domain list, whichever answers come back first.
    EXPECT_EQ(hosts.entries().first().first, QStringLiteral("d0.example"));
    EXPECT_EQ(hosts.entries().last().first, QStringLiteral("d11.example"));
}

// Campus mode over a real container and a real preference file.
struct CampusRig {
    // Order matters here: dir comes before preferences, which takes its path from it, and network
    // comes last so that it is destroyed before the container and preferences it was built on. The
    // hooks hold this, so a rig must stay where it was built.
    DashboardFixture f;
    QTemporaryDir dir;
    storage::Preferences preferences{dir.filePath(QStringLiteral("prefs.json"))};
    std::optional<RemoteConfig> remote;
    QStringList domains;
    HostsMap resolved;
    std::optional<QString> resolvedSubnet;
    int restarts = 0;
    int profileReads = 0;
    QList<QString> messages;
    QList<QString> errors;
    std::optional<CampusOperator> picked;
    std::unique_ptr<CampusNetwork> network;

    CampusRig()
    {
        CampusHooks hooks;
        hooks.currentRemoteConfig = [this] { return remote; };
        hooks.profileDomains = [this](Profile) -> QCoro::Task<QStringList> {
            ++profileReads;
            const QStringList copy = domains;
            co_return copy;
        };
        // Records the subnet and returns resolved whatever domains are asked for. A resolvedSubnet
        // that is still empty means either no call or a call without a subnet.
        hooks.resolve = [this](QStringList, std::optional<QString> subnet) -> QCoro::Task<HostsMap> {
            resolvedSubnet = subnet;
            const HostsMap copy = resolved;
            co_return copy;
        };
        hooks.restartCore = [this]() -> QCoro::Task<> {
            ++restarts;
            co_return;
        };
        // Answers yes at once, so switching on never stops at the question.
        hooks.confirmEnable = []() -> QCoro::Task<bool> { co_return true; };
        hooks.showMessage = [this](const QString& text) { messages.append(text); };
        hooks.showError = [this](const QString& text) { errors.append(text); };
        hooks.pickOperator = [this](CampusOperator) -> QCoro::Task<std::optional<CampusOperator>> {
            const std::optional<CampusOperator> copy = picked;
            co_return copy;
        };
        network = std::make_unique<CampusNetwork>(*f.container, preferences, hooks);
    }

    void withProfile()
    {
        // Both parts are needed: the profile in the list and its id, 5, as the current one.
        // Without them switching on ends in "No subscription found".
        Profile profile;
        profile.id = 5;
        f.set(f.profiles, QList<Profile>{profile});
        f.set(providers::currentProfileIdProvider, std::optional<qint64>(5));
    }

    // Returns a copy. A test changes that copy and must set it back through the provider before
    // the mode sees it.
    ClashConfig patch() const { return f.container->read(providers::patchClashConfigProvider); }
    std::optional<QString> pref(const QString& key) { return awaitTask(preferences.getString(key)); }
};

TEST(CampusModeTest, PublishedHostsAreUsedAsTheyAre)
{
    CampusRig rig;
    RemoteConfig config;
    config.campusHostEntries = {QStringLiteral("1.2.3.4 a.example")};
    rig.remote = config;
    rig.withProfile();
    // Even with a line chosen, published hosts need neither the profile's domains nor the
    // resolver, so profileReads stays 0 and no subnet is recorded.
    rig.f.container->notifier(campusOperatorProvider).setState(CampusOperator::unicom);
    awaitTask(rig.network->toggle(true));
    EXPECT_EQ(rig.profileReads, 0);
    EXPECT_EQ(rig.resolvedSubnet, std::nullopt);
    EXPECT_EQ(rig.patch().hosts.value(QStringLiteral("a.example")), QStringLiteral("1.2.3.4"));
    EXPECT_TRUE(rig.patch().dns.useHosts);
    EXPECT_TRUE(rig.network->shownEnabled());
    EXPECT_EQ(rig.restarts, 1);
    EXPECT_EQ(rig.pref(kCampusEnabledKey), QStringLiteral("1"));
    // The names the mode has pinned are stored as a JSON array, so that switching off can tell
    // them from the user's own entries.
    EXPECT_EQ(rig.pref(kCampusManagedKeysKey), QStringLiteral("[\"a.example\"]"));
    EXPECT_EQ(rig.messages, QList<QString>{QStringLiteral("Campus network mode enabled and effective")});
}

TEST(CampusModeTest, SwitchingOnWithNothingToPinFails)
{
    // Each row gets one step further: no profile, then a profile without domains, then a domain
    // for which the resolver returns an empty map.
    const struct {
        const char* name;
        bool profile;
        QStringList domains;
        const char* error;
    } cases[] = {
        {"no profile", false, {}, "Exception: No subscription found"},
        {"addresses only", true, {}, "Exception: Failed to extract valid domain from configuration file"},
        {"unresolved",
         true,
         {QStringLiteral("a.example")},
         "Exception: Domain IP resolution failed, please check network connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row keeps hosts, errors and preferences of one case out of the next.
        CampusRig rig;
        if (c.profile) {
            rig.withProfile();
        }
        rig.domains = c.domains;
        awaitTask(rig.network->enable());
        EXPECT_EQ(rig.errors, QList<QString>{QString::fromUtf8(c.error)});
        EXPECT_TRUE(rig.patch().hosts.isEmpty());
        EXPECT_EQ(rig.restarts, 0);
        // A failed attempt leaves the flag unwritten, which differs from the "0" stored by
        // switching off.
        EXPECT_EQ(rig.pref(kCampusEnabledKey), std::nullopt);
    }
}

TEST(CampusModeTest, OwnEntriesAreReplacedAndRemovedWithTheMode)
{
    CampusRig rig;
    rig.withProfile();
    rig.domains = {QStringLiteral("a.example")};
    rig.resolved = HostsMap{{QStringLiteral("a.example"), QStringLiteral("9.9.9.9")}};
    auto patch = rig.patch();
    patch.hosts = HostsMap{{QStringLiteral("a.example"), QStringLiteral("1.1.1.1")},
                           {QStringLiteral("mine.example"), QStringLiteral("2.2.2.2")}};
    rig.f.set(providers::patchClashConfigProvider, patch);
    awaitTask(rig.network->enable());
    EXPECT_EQ(rig.patch().hosts.value(QStringLiteral("a.example")), QStringLiteral("9.9.9.9"));
    awaitTask(rig.network->toggle(false));
    // The user's own entry stays, so use-hosts stays on and the tile still shows the mode on; the flag is "0".
    EXPECT_EQ(rig.patch().hosts.size(), 1);
    EXPECT_TRUE(rig.patch().hosts.contains(QStringLiteral("mine.example")));
    EXPECT_TRUE(rig.patch().dns.useHosts);
    EXPECT_TRUE(rig.network->shownEnabled());
    EXPECT_EQ(rig.pref(kCampusEnabledKey), QStringLiteral("0"));
    // The managed list is removed altogether, while the flag is kept as "0".
    EXPECT_EQ(rig.pref(kCampusManagedKeysKey), std::nullopt);
    // One restart for switching on and one for switching off.
    EXPECT_EQ(rig.restarts, 2);
    EXPECT_EQ(rig.messages.last(), QStringLiteral("Campus network mode disabled and effective"));
}

TEST(CampusModeTest, SwitchingOffWithoutTheManagedListClearsEveryEntry)
{
    CampusRig rig;
    auto patch = rig.patch();
    // The mode was never switched on in this rig, so no managed list is stored. With nothing to
    // tell the entries apart, switching off drops them all, the user's included, and turns off
    // use-hosts and override-DNS too.
    patch.hosts = HostsMap{{QStringLiteral("mine.example"), QStringLiteral("2.2.2.2")}};
    patch.dns.useHosts = true;
    rig.f.set(providers::patchClashConfigProvider, patch);
    rig.f.set(providers::overrideDnsProvider, true);
    awaitTask(rig.network->disable());
    EXPECT_TRUE(rig.patch().hosts.isEmpty());
    EXPECT_FALSE(rig.patch().dns.useHosts);
    EXPECT_FALSE(rig.f.container->read(providers::overrideDnsProvider));
}

TEST(CampusModeTest, ManagedKeysAndShownState)
{
    EXPECT_TRUE(parseManagedHostKeys(std::nullopt).isEmpty());
    EXPECT_TRUE(parseManagedHostKeys(QStringLiteral("  ")).isEmpty());
    // Anything but a JSON array counts as an empty set, broken text included.
    EXPECT_TRUE(parseManagedHostKeys(QStringLiteral("{\"a\":1}")).isEmpty());
    EXPECT_TRUE(parseManagedHostKeys(QStringLiteral("[broken")).isEmpty());
    // Names are trimmed, and blank or non-string items are skipped.
    EXPECT_EQ(parseManagedHostKeys(QStringLiteral("[\" a \", \"\", 3, \"b\"]")),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    CampusRig rig;
    auto patch = rig.patch();
    patch.dns.useHosts = true;
    patch.hosts = HostsMap();
    rig.f.set(providers::patchClashConfigProvider, patch);
    // With no hosts in the config, use-hosts alone does not show the mode as on; override-DNS has
    // to be on too.
    EXPECT_FALSE(rig.network->shownEnabled());
    rig.f.set(providers::overrideDnsProvider, true);
    EXPECT_TRUE(rig.network->shownEnabled());
    // The stored state falls back to use-hosts with override-DNS when no flag and no managed set are kept.
    EXPECT_TRUE(awaitTask(rig.network->storedEnabled()));
    awaitTask(rig.preferences.setString(kCampusEnabledKey, QStringLiteral("0")));
    // A stored "0" outranks that fallback, although use-hosts and override-DNS are both still on.
    EXPECT_FALSE(awaitTask(rig.network->storedEnabled()));
}

TEST(CampusModeTest, ChoosingALine)
{
    CampusRig rig;
    rig.picked = CampusOperator::unicom;
    awaitTask(rig.network->pickOperator());
    // With the mode off the choice is only remembered and announced; the core is not restarted.
    EXPECT_EQ(rig.network->currentOperator(), CampusOperator::unicom);
    EXPECT_EQ(rig.messages, QList<QString>{QStringLiteral("已切换为「穿透2线路」，开启穿透模式后生效")});
    EXPECT_EQ(rig.restarts, 0);

    // With the mode on, the new line resolves again and restarts the core.
    CampusRig on;
    on.withProfile();
    on.domains = {QStringLiteral("a.example")};
    on.resolved = HostsMap{{QStringLiteral("a.example"), QStringLiteral("9.9.9.9")}};
    awaitTask(on.network->enable());
    on.picked = CampusOperator::unicom;
    awaitTask(on.network->pickOperator());
    // The chosen line decides the subnet sent to the resolver, so picking one has to resolve the
    // domains again. Enabling made the first restart and the new line the second.
    EXPECT_EQ(on.resolvedSubnet, QStringLiteral("123.123.123.0/24"));
    EXPECT_EQ(on.restarts, 2);
    // The same line again changes nothing.
    awaitTask(on.network->pickOperator());
    EXPECT_EQ(on.restarts, 2);
}

TEST(CampusModeTest, RefreshRestartsOnlyWhenTheHostsChange)
{
    CampusRig rig;
    // With the mode off there is nothing to refresh, and the answer is false.
    EXPECT_FALSE(awaitTask(rig.network->refreshHostsIfEnabled()));
    rig.withProfile();
    rig.domains = {QStringLiteral("a.example")};
    rig.resolved = HostsMap{{QStringLiteral("a.example"), QStringLiteral("9.9.9.9")}};
    awaitTask(rig.network->enable());
    EXPECT_EQ(rig.restarts, 1);
    // The domains resolve to the address already pinned, so the running core is left undisturbed.
    EXPECT_FALSE(awaitTask(rig.network->refreshHostsIfEnabled()));
    EXPECT_EQ(rig.restarts, 1);
    rig.resolved = HostsMap{{QStringLiteral("a.example"), QStringLiteral("8.8.8.8")}};
    EXPECT_TRUE(awaitTask(rig.network->refreshHostsIfEnabled()));
    EXPECT_EQ(rig.restarts, 2);
    EXPECT_EQ(rig.patch().hosts.value(QStringLiteral("a.example")), QStringLiteral("8.8.8.8"));
    // Nothing resolves any more: false, nothing changes.
    rig.resolved = HostsMap();
    EXPECT_FALSE(awaitTask(rig.network->refreshHostsIfEnabled()));
    EXPECT_EQ(rig.restarts, 2);
}

} // namespace
} // namespace korvel::dashboard
