/*
 * Builds configurations with makeRealProfile from a raw profile plus client settings and compares
 * sections of the result with expected JSON. A test takes a state from stateFor(), sets the fields
 * it is about and runs the builder; expected rule lists go through guardedRules(), because the
 * refusals of the helper's port precede whatever else the result holds. Paths and the profile id
 * are constants, so generated provider paths can be written out in full. Input of the wrong kind
 * has to end in TypeError, from the direct call as well as through the task.
 */
#include "util/format.h"
#include "profile/profile_sanitizer.h"
#include "profile/real_profile.h"

#include "support/event_wait.h"
#include "subscription_fixture.h"

#include <gtest/gtest.h>

namespace korvel::profile {
namespace {

const QString kProfiles = QStringLiteral("/home/user/.local/share/Korvel/profiles");
// Has to stay kProfiles plus the providers folder with its closing slash, since expected paths are
// made by appending to it. The id below appears in them as the text 1234567.
const std::string kProviders = "/home/user/.local/share/Korvel/profiles/providers/";
constexpr qint64 kProfileId = 1234567;

// A nullptr argument becomes JSON null, a profile without any configuration. Fields not set here
// keep their defaults until a test changes them.
MakeRealProfileState stateFor(Json raw)
{
    MakeRealProfileState state;
    state.profilesPath = kProfiles;
    state.profileId = kProfileId;
    state.rawConfig = std::move(raw);
    state.defaultUA = QStringLiteral("Korvel/1.2.0 clash-verge");
    return state;
}

// The rules the real profile holds: the helper's port refused first, then `rules`.
Json guardedRules(const Json& rules)
{
    Json all = Json::array();
    // The lines come from the client's own function, so comparisons built on this prove their
    // place and not their wording. RulesStartByRefusingTheHelpersPortOnLoopback spells the wording
    // out.
    for (const QString& line : helperPortRejections()) {
        all.push_back(line.toStdString());
    }
    for (const Json& line : rules) {
        all.push_back(line);
    }
    return all;
}

std::string md5(const std::string& text) { return string_ext::toMd5(QString::fromStdString(text)).toStdString(); }

// Lists the keys in the order the JSON value iterates them. The order checks below rely on that
// being insertion order.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(RealProfile, BuildsTheSubscriptionFixture)
{
    const Json raw = test::subscriptionFixture();
    ASSERT_TRUE(raw.is_object());
    ASSERT_GT(raw["proxies"].size(), 250u);

    MakeRealProfileState state = stateFor(raw);
    state.realPatchConfig.mixedPort = 7892;
    state.realPatchConfig.mode = Mode::global;
    state.realPatchConfig.tun.enable = true;
    const Json m = makeRealProfile(state);

    // Every key of the profile keeps its place; the keys the builder adds follow in the order it sets them.
    const std::vector<std::string> before = keysOf(raw);
    const std::vector<std::string> after = keysOf(m);
    // Has to stop the test on failure: with fewer keys, begin() + before.size() below would run
    // past the end.
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + before.size()), before);
    EXPECT_EQ(
        std::vector<std::string>(after.begin() + before.size(), after.end()),
        (std::vector<std::string>{"external-controller-tls", "external-controller-unix", "external-controller-pipe",
                                  "external-ui-url", "external-ui-name", "external-doh-server", "interface-name",
                                  "keep-alive-interval", "redir-port", "tproxy-port", "tun", "geodata-loader",
                                  "geox-url", "geo-auto-update", "geo-update-interval", "global-ua"}));

    for (const char* key : {"external-controller", "external-ui", "secret", "interface-name"}) {
        EXPECT_EQ(m[key], "") << key;
    }
    EXPECT_EQ(m["mixed-port"], 7892);
    EXPECT_EQ(m["mode"], "global");
    EXPECT_EQ(m["find-process-mode"], "always");
    EXPECT_EQ(m["log-level"], "error");
    EXPECT_EQ(m["allow-lan"], false);
    EXPECT_EQ(m["tun"], Json::parse(R"({"enable": true, "device": "Korvel", "dns-hijack": ["any:53"],
                                         "stack": "mixed", "route-address": [], "auto-route": false})"));
    EXPECT_EQ(m["profile"], Json::parse(R"({"store-selected": false, "store-fake-ip": true})"));
    // Ports are expected as text: a JSON number 80 does not compare equal to "80".
    EXPECT_EQ(m["sniffer"]["sniff"]["HTTP"]["ports"], Json::parse(R"(["80", "8080-8880"])"));
    EXPECT_EQ(m["sniffer"]["sniff"]["TLS"]["ports"], Json::parse(R"(["443", "8443"])"));
    EXPECT_EQ(m["geox-url"].size(), 4u);
    EXPECT_EQ(m["global-ua"], "Korvel/1.2.0 clash-verge");

    // Downloads go to the profile's own folder; a file already inside the providers folder stays where it is.
    const Json& extra = m["proxy-providers"]["Extra-Nodes"];
    // The folder follows from the profile id and the kind, the file name from the MD5 of the URL.
    // Two profiles that load the same URL therefore get separate files, and a changed URL leads to
    // a new file.
    EXPECT_EQ(extra["path"], kProviders + "1234567/proxies/" + md5(extra["url"].get<std::string>()));
    EXPECT_EQ(m["proxy-providers"]["Local-Nodes"]["path"], "./profiles/providers/local-nodes.yaml");
    const Json& reject = m["rule-providers"]["reject"];
    EXPECT_EQ(reject["path"], kProviders + "1234567/rules/" + md5(reject["url"].get<std::string>()));
    EXPECT_EQ(m["rule-providers"]["lan"]["path"], "./profiles/providers/lan.yaml");

    // The profile's DNS is on and the override switch off: its section stays.
    EXPECT_EQ(m["dns"], raw["dns"]);
    EXPECT_EQ(m["hosts"], raw["hosts"]);
    EXPECT_EQ(m["proxy-groups"], raw["proxy-groups"]);
    EXPECT_EQ(m["rules"], guardedRules(raw["rules"]));
}

TEST(RealProfile, AddsMissingSectionsAndClosesExternalAccess)
{
    const Json m = makeRealProfile(stateFor(Json::parse(R"({"external-controller": 9090, "secret": "s3"})")));
    EXPECT_EQ(m["external-controller"], "");
    EXPECT_EQ(m["secret"], "");
    MakeRealProfileState withSecret = stateFor(Json::parse(R"({"secret": "s3"})"));
    withSecret.realPatchConfig.secret = QStringLiteral("c0ffee");
    EXPECT_EQ(makeRealProfile(std::move(withSecret))["secret"], "c0ffee")
        << "the client's own secret, not the profile's";
    for (const char* key : {"tun", "dns", "hosts", "profile"}) {
        EXPECT_TRUE(m[key].is_object()) << key;
    }
    EXPECT_EQ(m["profile"], Json::parse(R"({"store-selected": false})"));
    EXPECT_EQ(m["rules"], guardedRules(Json::array()));
    // The rule list exists even without rules in the profile, because of the refusals, but no
    // empty group list is made up. A null configuration, checked next, builds like an empty one.
    EXPECT_FALSE(m.contains("proxy-groups"));
    EXPECT_EQ(makeRealProfile(stateFor(nullptr))["rules"], guardedRules(Json::array()));
    EXPECT_EQ(makeRealProfile(stateFor(Json::parse(R"({"sniffer": {"enable": true, "sniff": null}})")))["sniffer"],
              Json::parse(R"({"enable": true, "sniff": null})"));
}

TEST(RealProfile, DnsFollowsTheOverrideSwitchAndTheSystemResolver)
{
    const Json profileDns = Json::parse(R"({"enable": true, "nameserver": ["1.1.1.1"]})");
    const Json userNameservers = toJson(Dns{})["nameserver"];
    Json userWithSystem = userNameservers;
    userWithSystem.push_back("system://");
    Json profileWithSystem = profileDns["nameserver"];
    profileWithSystem.push_back("system://");

    struct Case {
        const char* name;
        bool profileDnsOn;
        bool overrideDns;
        bool appendSystemDns;
        Json nameservers;
    } cases[] = {
        {"profile's kept", true, false, false, profileDns["nameserver"]},
        {"profile's kept, system added", true, false, true, profileWithSystem},
        {"user's over the profile's", true, true, false, userNameservers},
        {"user's, the profile has none", false, false, false, userWithSystem},
        {"user's, system not twice", false, true, true, userWithSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeRealProfileState state = stateFor(c.profileDnsOn ? Json{{"dns", profileDns}} : Json::object());
        state.overrideDns = c.overrideDns;
        state.appendSystemDns = c.appendSystemDns;
        const Json dns = makeRealProfile(state)["dns"];
        EXPECT_EQ(dns["nameserver"], c.nameservers);
        // enhanced-mode tells which section won. profileDns has just enable and nameserver, so
        // finding the key means the user's section, and its absence shows that the two were not
        // mixed.
        if (c.overrideDns || !c.profileDnsOn) {
            EXPECT_EQ(dns["enhanced-mode"], "fake-ip");
            EXPECT_TRUE(dns["nameserver-policy"].is_object());
        } else {
            EXPECT_FALSE(dns.contains("enhanced-mode"));
        }
    }
}

TEST(RealProfile, SplitsUserHostsAndPolicies)
{
    MakeRealProfileState state = stateFor(Json{{"hosts", {{"kept.example", "10.0.0.9"}}}});
    state.realPatchConfig.hosts = {{QStringLiteral("two.example"), QStringLiteral("1.1.1.1, 2.2.2.2")},
                                   {QStringLiteral("one.example"), QStringLiteral(" 3.3.3.3")}};
    // Policies are split at the semicolon, and a single value again stays text. They reach the
    // result because the profile has no dns section, so the user's is used.
    state.realPatchConfig.dns.nameserverPolicy = {{QStringLiteral("+.corp"), QStringLiteral("10.0.0.1;10.0.0.2")},
                                                  {QStringLiteral("geosite:cn"), QStringLiteral("223.5.5.5")}};
    const Json m = makeRealProfile(state);
    EXPECT_EQ(m["hosts"], Json::parse(R"({"kept.example": "10.0.0.9", "two.example": ["1.1.1.1", "2.2.2.2"],
                                           "one.example": " 3.3.3.3"})"));
    EXPECT_EQ(m["dns"]["nameserver-policy"], Json::parse(R"({"+.corp": ["10.0.0.1", "10.0.0.2"],
                                                               "geosite:cn": "223.5.5.5"})"));
    EXPECT_EQ(m["dns"]["enable"], true);
    EXPECT_EQ(m["dns"]["use-hosts"], true);
}

TEST(RealProfile, AddedRulesComeFirstAndTakeTheProfilesFinalTarget)
{
    // The last line is no usable rule, yet the profile's lines pass through as they are. The final
    // target is still found in the line before it.
    const Json raw = Json::parse(R"({"rules": ["DOMAIN,a.example,DIRECT", "MATCH,Proxy", ",,,"]})");
    MakeRealProfileState state = stateFor(raw);
    Rule toMatch = Rule::parse(QStringLiteral("DOMAIN,b.example,match"));
    state.addedRules = {toMatch, Rule::parse(QStringLiteral("DOMAIN-SUFFIX,c.example,REJECT")),
                        Rule::parse(QStringLiteral("DOMAIN,,DIRECT"))};
    // DOMAIN,b.example,match gets the profile's final target, Proxy, in place of match. REJECT is
    // left alone, and the added rule without content is skipped.
    EXPECT_EQ(makeRealProfile(state)["rules"],
              guardedRules(Json::parse(R"(["DOMAIN,b.example,Proxy", "DOMAIN-SUFFIX,c.example,REJECT",
                                           "DOMAIN,a.example,DIRECT", "MATCH,Proxy", ",,,"])")));

    // Without a final target in the profile the added rule keeps its own.
    state.rawConfig = Json::parse(R"({"rules": ["DOMAIN,a.example,DIRECT"]})");
    EXPECT_EQ(makeRealProfile(state)["rules"][helperPortRejections().size()], "DOMAIN,b.example,match");
}

TEST(RealProfile, OwnRulesReplaceTheProfilesRules)
{
    MakeRealProfileState state = stateFor(Json::parse(R"({"rules": ["MATCH,Proxy"]})"));
    // Own rules displace both the profile's and the added ones. The MATCH rule here has no target
    // and is skipped, and the profile's MATCH,Proxy does not step in for it, so the result ends
    // without a final rule.
    state.rules = {Rule::parse(QStringLiteral("GEOIP,CN,DIRECT,no-resolve")), Rule::parse(QStringLiteral("MATCH,"))};
    state.addedRules = {Rule::parse(QStringLiteral("DOMAIN,ignored.example,DIRECT"))};
    EXPECT_EQ(makeRealProfile(state)["rules"], guardedRules(Json::parse(R"(["GEOIP,CN,DIRECT,no-resolve"])")));
}

// The core runs as the user the helper serves and its mixed port takes any local program's connections: whatever
// rules the profile brings, the core refuses to carry one to the helper's port.
TEST(RealProfile, RulesStartByRefusingTheHelpersPortOnLoopback)
{
    const QString port = QString::number(kHelperServicePort);
    // Three lines for three ways to name the local machine. no-resolve keeps the address rules
    // from looking up a host name, so localhost needs a line of its own.
    const QList<QString> expected{
        QStringLiteral("AND,((IP-CIDR,127.0.0.0/8,no-resolve),(DST-PORT,%1)),REJECT").arg(port),
        QStringLiteral("AND,((IP-CIDR6,::1/128,no-resolve),(DST-PORT,%1)),REJECT").arg(port),
        QStringLiteral("AND,((DOMAIN,localhost),(DST-PORT,%1)),REJECT").arg(port)};
    EXPECT_EQ(helperPortRejections(), expected);
    // Lines the client's own rule reader takes whole, as the core reads them.
    for (const QString& line : expected) {
        SCOPED_TRACE(line.toStdString());
        const Rule rule = Rule::parse(line);
        EXPECT_EQ(rule.ruleAction, RuleAction::AND);
        EXPECT_EQ(sanitizeRuleLines({rule}).lines, QList<QString>{line});
    }

    MakeRealProfileState profileRules = stateFor(Json::parse(R"({"rules": ["DST-PORT,47890,DIRECT", "MATCH,Proxy"]})"));
    MakeRealProfileState ownRules = stateFor(Json::parse(R"({"rules": ["MATCH,Proxy"]})"));
    ownRules.rules = {Rule::parse(QStringLiteral("MATCH,DIRECT"))};
    MakeRealProfileState addedRules = stateFor(Json::parse(R"({"rules": ["MATCH,Proxy"]})"));
    // Would let loopback connections through if it stood ahead of the refusals, since the core
    // takes the first rule that matches.
    addedRules.addedRules = {Rule::parse(QStringLiteral("IP-CIDR,127.0.0.1/32,DIRECT"))};
    const struct {
        const char* name;
        MakeRealProfileState state;
        Json after;
    } cases[] = {
        {"the profile's rules", profileRules, Json::parse(R"(["DST-PORT,47890,DIRECT", "MATCH,Proxy"])")},
        {"the user's own rules", ownRules, Json::parse(R"(["MATCH,DIRECT"])")},
        {"added rules", addedRules, Json::parse(R"(["IP-CIDR,127.0.0.1/32,DIRECT", "MATCH,Proxy"])")},
        {"no rules", stateFor(nullptr), Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json rules = makeRealProfile(c.state)["rules"];
        // Keeps the indexing and the iterator sum below in range. For the row without rules that
        // sum equals end(), and the empty range builds [].
        ASSERT_GE(rules.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rules[static_cast<std::size_t>(i)], expected[i].toStdString());
        }
        EXPECT_EQ(Json(rules.begin() + expected.size(), rules.end()), c.after);
    }
}

TEST(RealProfile, OwnProxyGroupsAreSanitisedIntoTheConfiguration)
{
    MakeRealProfileState state = stateFor(test::subscriptionFixture());
    ProxyGroup own;
    own.name = QStringLiteral("My pick");
    own.proxies = QList<QString>{QStringLiteral("香港节点"), QStringLiteral("Gone"), QStringLiteral("DIRECT")};
    state.proxyGroups = {own};
    const Json groups = makeRealProfile(state)["proxy-groups"];
    // Gone is dropped, and the subscription group that My pick names is retained ahead of it. A
    // subscription group kept without being reached would raise the count above 2.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["name"], "香港节点");
    EXPECT_EQ(groups[1]["name"], "My pick");
    EXPECT_EQ(groups[1]["proxies"], Json::parse(R"(["香港节点", "DIRECT"])"));
}

TEST(RealProfile, ProviderPathsStayInsideTheProvidersFolder)
{
    // Where kept is false, the path is replaced with a generated one. A relative path starts at
    // the parent of the profiles folder, so profiles/providers/../../../x.yaml ends up in
    // /home/user/.local/share, outside. The providers2 row shows that the separator after the
    // folder name matters, since a bare prefix comparison would accept it. Backslashes count as
    // separators, and a part such as C:x is refused even inside the folder.
    struct Case {
        const char* name;
        Json provider;
        bool kept;
    } cases[] = {
        {"relative inside", {{"type", "file"}, {"path", "profiles/providers/a.yaml"}}, true},
        {"absolute inside", {{"type", "file"}, {"path", kProviders + "x/b.yaml"}}, true},
        {"absolute outside", {{"type", "file"}, {"path", "/etc/shadow"}}, false},
        {"relative outside", {{"type", "file"}, {"path", "./a.yaml"}}, false},
        {"climbing out", {{"type", "file"}, {"path", "profiles/providers/../../../x.yaml"}}, false},
        {"climbing out with backslashes", {{"type", "file"}, {"path", "profiles\\providers\\..\\..\\x.yaml"}}, false},
        {"drive path", {{"type", "file"}, {"path", "C:\\Windows\\System32\\drivers\\etc\\hosts"}}, false},
        {"stream or drive inside", {{"type", "file"}, {"path", "profiles/providers/C:x"}}, false},
        {"the folder itself", {{"type", "file"}, {"path", "profiles/providers"}}, false},
        {"sibling with the same prefix", {{"type", "file"}, {"path", "profiles/providers2/a.yaml"}}, false},
        {"empty", {{"type", "file"}, {"path", ""}}, false},
        {"not text", {{"type", "file"}, {"path", 7}}, false},
        {"http without url", {{"type", "http"}, {"path", "/tmp/out.yaml"}}, false},
        {"no path", {{"type", "inline"}, {"payload", Json::array()}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json m = makeRealProfile(
            stateFor(Json{{"proxy-providers", {{"p", c.provider}}}, {"rule-providers", {{"r", c.provider}}}}));
        for (const auto& [section, kind] :
             {std::pair{"proxy-providers", "proxies"}, std::pair{"rule-providers", "rules"}}) {
            const Json& provider = m[section].begin().value();
            // A kept provider must come back whole, so the inline one, which has no path, must not
            // be given one either.
            if (c.kept) {
                EXPECT_EQ(provider, c.provider);
                continue;
            }
            const Json& given = c.provider["path"];
            // The new file name is the MD5 of the given path. A path that is not text is hashed in
            // its JSON form, so the number 7 gives the hash of the text 7. An http provider
            // without a URL is named by its path in the same way.
            const std::string text = given.is_string() ? given.get<std::string>() : given.dump();
            EXPECT_EQ(provider["path"], kProviders + "1234567/" + kind + "/" + md5(text));
        }
    }
}

TEST(RealProfile, WrongKindsFailTheWholeBuild)
{
    // One wrong kind per row: the whole configuration, a section, a list item or a provider's
    // field. None is replaced by a default, although the tests above accept a null configuration,
    // a missing section and a null sniff.
    const char* configs[] = {
        R"([])",
        R"({"tun": "on"})",
        R"({"dns": []})",
        R"({"profile": true})",
        R"({"hosts": ["a"]})",
        R"({"sniffer": {"sniff": ["HTTP"]}})",
        R"({"proxy-providers": []})",
        R"({"rule-providers": {"r": {"type": "http", "url": 5}}})",
        R"({"rules": "MATCH,DIRECT"})",
        R"({"rules": ["MATCH,DIRECT", 5]})",
        R"({"dns": {"enable": true, "nameserver": [1]}})",
    };
    for (const char* text : configs) {
        SCOPED_TRACE(text);
        MakeRealProfileState state = stateFor(Json::parse(text));
        // Makes the builder extend the profile's own nameserver list, which in the last row holds
        // a number.
        state.appendSystemDns = true;
        EXPECT_THROW(makeRealProfile(state), TypeError);
    }
}

TEST(RealProfile, TaskRunsTheBuilderAndPassesFailuresOn)
{
    const MakeRealProfileState state = stateFor(test::subscriptionFixture());
    // The direct call gives the expected value, so the builder has to produce equal results from
    // equal states. The exception checked next has to cross the task with its type intact.
    EXPECT_EQ(testing::awaitTask(makeRealProfileTask(state)), makeRealProfile(state));
    EXPECT_THROW(testing::awaitTask(makeRealProfileTask(stateFor(Json::parse(R"({"tun": 1})")))), TypeError);
}

} // namespace
} // namespace korvel::profile
