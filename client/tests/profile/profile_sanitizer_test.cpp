/*
 * Runs the profile sanitizers over small hand-made inputs and checks what is left of them. The
 * group tests pass the user's groups with a raw configuration, often kRaw, and look at the cleaned
 * groups, the counts and the merged list; the rule tests look at the remaining lines and the
 * number skipped. Expected indices and counts depend on the order of kRaw, so an edit there has to
 * be traced through the tests that use it.
 */
#include "profile/profile_sanitizer.h"

#include <gtest/gtest.h>

namespace korvel::profile {
namespace {

// std::nullopt leaves a list unset, while QList<QString>{} sets it to empty, and the tests tell
// the two apart. The id is 100 plus the length of the name, so names of equal length share one.
ProxyGroup group(const QString& name, std::optional<QList<QString>> proxies, std::optional<QList<QString>> use = {})
{
    ProxyGroup g;
    g.profileId = 7;
    g.id = 100 + name.size();
    g.name = name;
    g.proxies = std::move(proxies);
    g.use = std::move(use);
    g.order = QStringLiteral("a0");
    return g;
}

// Proxies A and B; subscription groups SubX -> [A, SubY], SubY -> [B, DIRECT], Other -> [A], and Pick, which a
// custom group replaces; one provider.
const Json kRaw = Json::parse(R"({
    "proxies": [{"name": " A "}, {"name": "B"}, {"type": "ss"}, "not a map"],
    "proxy-groups": [
        {"name": "SubY", "type": "select", "proxies": ["B", "DIRECT"]},
        {"name": "Other", "type": "select", "proxies": ["A"]},
        {"name": "SubX", "type": "url-test", "proxies": ["A", "SubY"]},
        {"name": "Pick", "type": "select", "proxies": ["A"]},
        42
    ],
    "proxy-providers": {"Extra": {"type": "http"}}
})");

QList<QString> names(std::initializer_list<const char*> list)
{
    QList<QString> out;
    for (const char* n : list) {
        out.append(QString::fromUtf8(n));
    }
    return out;
}

TEST(ProfileSanitizer, DropsGoneMembersAndRetainsReachedSubscriptionGroups)
{
    const QList<ProxyGroup> groups{group("G", names({"A", "SubX", "Gone", "G2"})), group("G2", names({"B"}))};
    const SanitizedProxyGroups result = sanitizeCustomProxyGroups(groups, kRaw);

    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.dropped, 1);
    // SubX is named by G, and SubY comes along because SubX names it. Nothing leads to Other or
    // Pick, so the count is 2 and not 4.
    EXPECT_EQ(result.retainedSubscriptionGroups, 2);
    ASSERT_EQ(result.groups.size(), 2);
    EXPECT_EQ(result.groups[0].proxies, names({"A", "SubX", "G2"}));
    EXPECT_EQ(result.groups[1], groups[1]);

    // Retained groups first, in the subscription's order and unchanged; then the own groups without storage keys.
    ASSERT_EQ(result.mergedGroupMaps.size(), 4);
    // Entry 0 of kRaw is SubY and entry 2 is SubX: the place in the subscription decides, although
    // SubX is reached first.
    EXPECT_EQ(result.mergedGroupMaps[0], kRaw["proxy-groups"][0]);
    EXPECT_EQ(result.mergedGroupMaps[1], kRaw["proxy-groups"][2]);
    const Json& own = result.mergedGroupMaps[2];
    EXPECT_EQ(own["name"], "G");
    EXPECT_EQ(own["type"], "select");
    EXPECT_EQ(own["proxies"], Json::parse(R"(["A", "SubX", "G2"])"));
    EXPECT_FALSE(own.contains("profileId"));
    EXPECT_FALSE(own.contains("id"));
    EXPECT_FALSE(own.contains("order"));
}

TEST(ProfileSanitizer, OwnGroupWinsOverSubscriptionGroupOfTheSameName)
{
    // Both sides know a Pick. Top's member resolves to the own one, so the subscription's Pick,
    // which holds A, is not retained.
    const SanitizedProxyGroups result =
        sanitizeCustomProxyGroups({group("Pick", names({"B"})), group("Top", names({"Pick"}))}, kRaw);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.retainedSubscriptionGroups, 0);
    ASSERT_EQ(result.mergedGroupMaps.size(), 2);
    EXPECT_EQ(result.mergedGroupMaps[0]["proxies"], Json::parse(R"(["B"])"));
}

TEST(ProfileSanitizer, FillsEmptiedGroupsWithDirectUnlessTheyIncludeAll)
{
    ProxyGroup includeAll = group("All", QList<QString>{});
    includeAll.includeAllProxies = true;
    // Gone loses both members and Empty starts without any, so both get DIRECT. Providers has no
    // proxies either, but Extra remains in its use list and spares it the filling.
    const QList<ProxyGroup> groups{group("Gone", names({"X", "Y"})), group("Empty", std::nullopt), includeAll,
                                   group("Providers", std::nullopt, names({"Extra", "Missing"}))};
    const SanitizedProxyGroups result = sanitizeCustomProxyGroups(groups, kRaw);

    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.dropped, 3); // X, Y and the provider Missing
    EXPECT_EQ(result.groups[0].proxies, names({"DIRECT"}));
    EXPECT_EQ(result.groups[1].proxies, names({"DIRECT"}));
    EXPECT_EQ(result.groups[2], includeAll);
    EXPECT_EQ(result.groups[3].use, names({"Extra"}));
    EXPECT_EQ(result.groups[3].proxies, std::nullopt);
}

TEST(ProfileSanitizer, EmptyListAndUnreadableConfigurations)
{
    EXPECT_EQ(sanitizeCustomProxyGroups({}, kRaw), SanitizedProxyGroups{});

    // Wrong kinds where maps or lists are expected are skipped: only DIRECT and REJECT are known then.
    for (const Json& raw : {Json(), Json("text"), Json::parse(R"({"proxies": {}, "proxy-groups": "x",
                                                                 "proxy-providers": []})")}) {
        SCOPED_TRACE(raw.dump());
        const SanitizedProxyGroups result =
            sanitizeCustomProxyGroups({group("G", names({"A", "REJECT"}), names({"Extra"}))}, raw);
        EXPECT_EQ(result.groups[0].proxies, names({"REJECT"}));
        // The list that lost Extra stays set and empty instead of turning into std::nullopt. A and
        // Extra make up the 2 drops.
        EXPECT_EQ(result.groups[0].use, QList<QString>{});
        EXPECT_EQ(result.dropped, 2);
    }
}

TEST(ProfileSanitizer, CollectsGroupsAndProviders)
{
    const Json raw = Json::parse(R"({"proxy-groups": [{"name": " X ", "v": 1}, {"name": ""}, {"name": "X", "v": 2},
                                                      {"name": "Y"}], "proxy-providers": {"p": {}, "q": 1}})");
    // Names are trimmed before they become keys, so the first and third entries collide on X and
    // the later one wins with v 2. Provider names come from the keys alone, so q counts although
    // its value is no map.
    const Map<QString, Json> groups = collectSubscriptionGroupsByName(raw);
    EXPECT_EQ(groups.keys(), names({"X", "Y"}));
    EXPECT_EQ((*groups.find(QStringLiteral("X")))["v"], 2);
    EXPECT_EQ(collectProxyProviderNamesFromRawConfig(raw).values(), names({"p", "q"}));
}

TEST(ProfileSanitizer, RuleLinesSkipRulesWithoutTargetOrContent)
{
    const QList<Rule> rules{
        Rule::parse(QStringLiteral("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve")),
        Rule::parse(QStringLiteral("MATCH,")),
        Rule::parse(QStringLiteral("DOMAIN,,DIRECT")),
        Rule::parse(QStringLiteral("RULE-SET,reject,REJECT")),
        Rule::parse(QStringLiteral("MATCH,Final")),
    };
    // MATCH,Final has no content, just like the skipped DOMAIN rule, but it stays because a MATCH
    // rule needs only a target.
    const SanitizedRuleLines result = sanitizeRuleLines(rules);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.lines, names({"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", "RULE-SET,reject,REJECT", "MATCH,Final"}));
}

TEST(ProfileSanitizer, RuleLinesSkipRulesThatTheirLineWouldSplit)
{
    // Kept whole by the rule store, but a comma inside the content or the target ends an item of the line.
    Rule pattern;
    // The fields are set one by one so that the comma in {1,3} reaches the sanitizer inside the
    // content, with no parser in between.
    pattern.ruleAction = RuleAction::DOMAIN_REGEX;
    pattern.content = QStringLiteral("^a{1,3}\\.com$");
    pattern.ruleTarget = QStringLiteral("PROXY");
    Rule target;
    target.content = QStringLiteral("a.com");
    target.ruleTarget = QStringLiteral("A,B");
    // The commas of the AND rule sit inside parentheses and do not end an item, so a plain search
    // for commas would skip too much.
    const QList<Rule> rules{pattern, target, Rule::parse(QStringLiteral("AND,((DOMAIN,a.com),(NETWORK,UDP)),DIRECT"))};
    const SanitizedRuleLines result = sanitizeRuleLines(rules);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.lines, names({"AND,((DOMAIN,a.com),(NETWORK,UDP)),DIRECT"}));
}

} // namespace
} // namespace korvel::profile
