/*
 * Checks the text and JSON forms of routing rules, and the JSON form of proxy groups. Rule::parse
 * splits a line into a keyword, positional items and flags, and rawValue writes the fields back as
 * a line, so many tests send a line through both and compare. Lines whose parts can't be assigned
 * without loss must throw instead of giving a damaged rule. Other tests cover which rules are
 * complete enough to inject, how order keys are made and how a list is updated by id. Ids drawn
 * automatically come from a shared sequence, so tests that compare whole rules pass their own.
 */
#include "models/rule.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)); }

// Lines as the core accepts them come back unchanged from parse and rawValue, logical rules and SUB-RULE
// conditions included.
TEST(Rule, CoreLinesSurviveParseAndWrite)
{
    // Where both flags occur they stand as src, then no-resolve, because the writer uses that
    // order; the reverse order would not come back unchanged. Commas inside parentheses belong to
    // the condition, so a nested AND still has just two items after its keyword.
    const char* lines[] = {
        "DOMAIN-SUFFIX,example.com,DIRECT",
        "DOMAIN,www.example.com,Proxy Group",
        "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve",
        "IP-CIDR6,2620:0:2d0:200::7/32,PROXY,src,no-resolve",
        "GEOIP,CN,DIRECT",
        "RULE-SET,ads,REJECT",
        "RULE-SET,private,DIRECT,no-resolve",
        "PROCESS-NAME,srcds.exe,REJECT",
        "DST-PORT,443,PROXY",
        "DOMAIN-REGEX,^(www|api)\\.example\\.com$,DIRECT",
        "MATCH,PROXY",
        "AND,((DOMAIN,example.com),(NETWORK,UDP)),DIRECT",
        "OR,((NETWORK,UDP),(DST-PORT,443)),REJECT",
        "NOT,((DOMAIN-SUFFIX,example.com)),PROXY",
        "AND,((SRC-IP-CIDR,192.168.1.0/24),(DST-PORT,22)),DIRECT",
        "AND,((OR,((DOMAIN,a.com),(DOMAIN,b.com))),(NOT,((NETWORK,UDP)))),Proxy Group",
        "SUB-RULE,(NETWORK,tcp),sub1",
        "SUB-RULE,(OR,((NETWORK,TCP),(DST-PORT,80))),web",
    };
    for (const char* line : lines) {
        const Rule rule = Rule::parse(QString::fromUtf8(line), 1);
        EXPECT_EQ(rule.rawValue(), QString::fromUtf8(line));
        EXPECT_TRUE(rule.isInjectable()) << line;
    }
}

TEST(Rule, ParseFillsFieldsByKeyword)
{
    // With two positional items the first is the content and the last the target. With one, a
    // plain kind takes it as the target, so "DOMAIN,example.com" has the target example.com and no
    // content. RULE-SET puts its first item in the provider instead, and SUB-RULE its last in
    // subRule. Keywords are case-sensitive: "domain-suffix" isn't recognised and becomes DOMAIN.
    // An empty line gives DOMAIN with the target DIRECT.
    struct Case {
        const char* line;
        RuleAction action;
        std::optional<QString> content, target, provider, subRule;
        bool noResolve, src;
    } cases[] = {
        {"DOMAIN-SUFFIX,example.com,DIRECT", RuleAction::DOMAIN_SUFFIX, "example.com", "DIRECT", {}, {}, false, false},
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", {}, {}, true, false},
        {"RULE-SET,ads,REJECT", RuleAction::RULE_SET, {}, "REJECT", "ads", {}, false, false},
        {"RULE-SET,ads", RuleAction::RULE_SET, {}, {}, "ads", {}, false, false},
        {"SUB-RULE,(NETWORK,tcp),sub1", RuleAction::SUB_RULE, "(NETWORK,tcp)", {}, {}, "sub1", false, false},
        {"AND,((DOMAIN,a.com),(NETWORK,UDP)),DIRECT",
         RuleAction::AND,
         "((DOMAIN,a.com),(NETWORK,UDP))",
         "DIRECT",
         {},
         {},
         false,
         false},
        {"MATCH,PROXY", RuleAction::MATCH, {}, "PROXY", {}, {}, false, false},
        {"MATCH", RuleAction::MATCH, {}, {}, {}, {}, false, false},
        // Only whole flag words are set aside.
        {"PROCESS-NAME,srcds.exe,REJECT", RuleAction::PROCESS_NAME, "srcds.exe", "REJECT", {}, {}, false, false},
        // A flag with a blank around it is set aside but sets nothing.
        {"IP-CIDR,10.0.0.0/8,DIRECT, no-resolve", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", {}, {}, false, false},
        {"DOMAIN,example.com", RuleAction::DOMAIN, {}, "example.com", {}, {}, false, false},
        {"domain-suffix,example.com,DIRECT", RuleAction::DOMAIN, "example.com", "DIRECT", {}, {}, false, false},
        // The condition list is the positional item after the keyword, also behind empty items and flags.
        {"SUB-RULE,,(NETWORK,tcp)", RuleAction::SUB_RULE, {}, {}, {}, "(NETWORK,tcp)", false, false},
        {",AND,src,((DOMAIN,a.com),(NETWORK,UDP)),DIRECT",
         RuleAction::AND,
         "((DOMAIN,a.com),(NETWORK,UDP))",
         "DIRECT",
         {},
         {},
         false,
         true},
        {"", RuleAction::DOMAIN, {}, "DIRECT", {}, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Rule rule = Rule::parse(QString::fromUtf8(c.line), 7);
        EXPECT_EQ(rule.id, 7);
        EXPECT_EQ(rule.ruleAction, c.action);
        EXPECT_EQ(rule.content, c.content);
        EXPECT_EQ(rule.ruleTarget, c.target);
        EXPECT_EQ(rule.ruleProvider, c.provider);
        EXPECT_EQ(rule.subRule, c.subRule);
        EXPECT_EQ(rule.noResolve, c.noResolve);
        EXPECT_EQ(rule.src, c.src);
        // Parsing leaves the order unset; autoOrder or a JSON read supplies it.
        EXPECT_FALSE(rule.order.has_value());
    }
}

TEST(Rule, LinesWithoutKeywordWithUnclosedConditionsOrWithMoreItemsFail)
{
    // Cut short by stray bytes: the outer list never closes.
    static const char cut[] = "AND,((OR,((DOMAIN,a.com),(DOMAIN,b.com))),(NOT,((NETWORK,UDP)))\x0e\0\0\0Group";
    // The regex shows why surplus items are refused: the comma in {1,3} splits the line into
    // "^a{1", "3}\.com$" and "PROXY", three items where content and target make two. A blank item
    // counts, so "AND, ,((DOMAIN,a.com)),DIRECT" also has three, while wholly empty items are
    // skipped. The line cut short is passed with its length, because a plain C string would end at
    // the first zero byte and lose "Group".
    const QString lines[] = {
        QStringLiteral(","),
        QStringLiteral(",,"),
        QStringLiteral("src,no-resolve"),
        QStringLiteral("AND,((DOMAIN,a.com),DIRECT"),
        QStringLiteral("SUB-RULE,(NETWORK,tcp"),
        QStringLiteral("NOT,,(("),
        QStringLiteral("OR,((DOMAIN,a.com)"),
        // An item after the conditions that opens a list: written without content it would stand where the
        // conditions go.
        QStringLiteral("AND,(a),b,(c"),
        QStringLiteral("NOT,x,(y"),
        QString::fromUtf8(",,NOT,,\f,,no-resolve,,\xf8,,(\xff"),
        QString::fromUtf8(cut, sizeof(cut) - 1),
        // More positional items than the keyword takes: a comma inside one of them split it, and any reading
        // would lose a part.
        QStringLiteral("DOMAIN-REGEX,^a{1,3}\\.com$,PROXY"),
        QStringLiteral("DOMAIN-SUFFIX, example.com ,DIRECT,extra,last"),
        QStringLiteral("MATCH,Proxy,Group"),
        QStringLiteral("AND,(a),b,(c)"),
        QStringLiteral("AND, ,((DOMAIN,a.com)),DIRECT"),
    };
    for (const QString& line : lines) {
        EXPECT_THROW(Rule::parse(line), FormatError) << line.toStdString();
    }
    // The loop above already proves that this line throws; here the message must name the keyword,
    // so that a user can find the offending rule.
    try {
        Rule::parse(QStringLiteral("DOMAIN-REGEX,^a{1,3}\\.com$,PROXY"));
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("more items than DOMAIN-REGEX takes"))) << e.what();
    }
}

// The line the client writes reads back as the same rule, also for logical rules without a target and lines
// whose conditions stand behind empty items.
TEST(Rule, WrittenLinesReadBackAsTheSameRule)
{
    // Several of these lines change when written, for example by losing empty items, so the second
    // parse is compared with the first rule and not with the input text.
    const char* lines[] = {
        "SUB-RULE,(NETWORK,tcp)",
        "AND,((DOMAIN,a.com),(NETWORK,UDP))",
        ",OR,((NETWORK,UDP),(DST-PORT,443)),REJECT",
        "no-resolve,NOT,((DOMAIN,a.com)),PROXY,src",
        "SUB-RULE, (NETWORK,tcp) ,sub1",
        "DOMAIN,example.com",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const Rule rule = Rule::parse(QString::fromUtf8(line), 1);
        // Flags are left out of the comparisons below, because the writer drops them for kinds
        // that take no parameters.
        const Rule again = Rule::parse(rule.rawValue(), 1);
        EXPECT_EQ(again.ruleAction, rule.ruleAction);
        EXPECT_EQ(again.content, rule.content);
        EXPECT_EQ(again.ruleTarget, rule.ruleTarget);
        EXPECT_EQ(again.subRule, rule.subRule);
        EXPECT_EQ(again.rawValue(), rule.rawValue());
    }
}

TEST(Rule, ParseDrawsNewIdsWhenNoneIsGiven)
{
    // Even a null string parses to the default rule instead of throwing, and it draws an id like
    // any other line. The second id must be larger, as ids are handed out in ascending order.
    const Rule a = Rule::parse(QString());
    const Rule b = Rule::parse(QStringLiteral("MATCH,DIRECT"));
    EXPECT_GT(a.id, 0);
    EXPECT_GT(b.id, a.id);
}

TEST(Rule, RawValueWritesFlagsOnlyForKindsWithParameters)
{
    // The parser records the flag for a kind that can't use it, and it is the writer that leaves
    // it out. The flag therefore isn't lost if the kind is changed later.
    Rule rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,example.com,DIRECT,no-resolve"), 1);
    EXPECT_TRUE(rule.noResolve);
    EXPECT_EQ(rule.rawValue(), u"DOMAIN-SUFFIX,example.com,DIRECT");

    // Switching the same rule to GEOIP brings the recorded no-resolve back into the line. The new
    // src is written before it, although it was set later.
    rule.ruleAction = RuleAction::GEOIP;
    rule.src = true;
    EXPECT_EQ(rule.rawValue(), u"GEOIP,example.com,DIRECT,src,no-resolve");

    // A missing target leaves an empty item, so the comma after the keyword stays.
    EXPECT_EQ(Rule::parse(QStringLiteral("MATCH"), 1).rawValue(), u"MATCH,");
}

TEST(Rule, Injectable)
{
    // Each of these lacks a part its kind needs: MATCH has no target, and the next two have no
    // content because their single item was taken as the target or the sub-rule.
    EXPECT_FALSE(Rule::parse(QStringLiteral("MATCH"), 1).isInjectable());
    EXPECT_FALSE(Rule::parse(QStringLiteral("DOMAIN,example.com"), 1).isInjectable());
    EXPECT_FALSE(Rule::parse(QStringLiteral("SUB-RULE,(NETWORK,tcp)"), 1).isInjectable());
    Rule blank = Rule::parse(QStringLiteral("DOMAIN,example.com,DIRECT"), 1);
    // A target of blanks counts as missing.
    blank.ruleTarget = QStringLiteral("  ");
    EXPECT_FALSE(blank.isInjectable());
}

TEST(Rule, JsonCarriesMemberNames)
{
    // autoOrder fills the order, so the JSON round trip below covers that field as well.
    const Rule rule = Rule::parse(QStringLiteral("IP-CIDR6,::1/128,DIRECT,src"), 42).autoOrder(std::nullopt);
    const Json written = toJson(rule);
    // JSON uses the enum member name with an underscore, not the hyphenated keyword of the text
    // line.
    EXPECT_EQ(written["ruleAction"], "IP_CIDR6");
    // All nine fields are written, including the provider and sub-rule that this rule doesn't
    // have.
    EXPECT_EQ(written.size(), 9u);
    EXPECT_EQ(readRecord<Rule>(written), rule);

    // Reading JSON without an id gives -1 and draws nothing, unlike Rule::parse. The kind falls
    // back to DOMAIN only when the key is absent; an unknown name throws, as the next block shows.
    const Rule empty = readRecord<Rule>(Json::object());
    EXPECT_EQ(empty.id, -1);
    EXPECT_EQ(empty.ruleAction, RuleAction::DOMAIN);
    try {
        readRecord<Rule>(json(R"({"ruleAction":"DOMAIN-SUFFIX"})"));
        // Reached only if the read accepts the value; without it a missing exception would let the
        // test pass.
        FAIL();
    } catch (const InvalidArgument& e) {
        EXPECT_TRUE(e.message().startsWith(
            u"`DOMAIN-SUFFIX` is not one of the supported values: DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD,"))
            << e.what();
        EXPECT_TRUE(e.message().endsWith(u"AND, OR, NOT, SUB_RULE, MATCH")) << e.what();
    }
}

TEST(Rule, AutoOrderAndCopyAndPut)
{
    Rule rule = Rule::parse(QStringLiteral("MATCH,DIRECT"), 1);
    // The first key in an empty ordering is "a0". A key placed before it is "Zz", which sorts
    // lower because capital letters precede small ones in character order. Both calls start from
    // the same rule without an order, so autoOrder must return a copy and leave the original
    // alone.
    EXPECT_EQ(rule.autoOrder(std::nullopt).order, u"a0");
    EXPECT_EQ(rule.autoOrder(QStringLiteral("a0")).order, u"Zz");
    rule.order = QStringLiteral("b1");
    // An order that is already set is kept, so a rule the user has placed doesn't move.
    EXPECT_EQ(rule.autoOrder(QStringLiteral("a0")), rule);

    const QList<Rule> rules{Rule::parse(QStringLiteral("MATCH,A"), 1), Rule::parse(QStringLiteral("MATCH,B"), 2)};
    // A matching id replaces the rule at its position, so the list keeps its length and sequence.
    const QList<Rule> replaced = copyAndPut(rules, Rule::parse(QStringLiteral("MATCH,C"), 2));
    ASSERT_EQ(replaced.size(), 2);
    EXPECT_EQ(replaced[1].ruleTarget, u"C");
    // An unknown id is put at the front, where it shifts the existing rules back by one.
    const QList<Rule> added = copyAndPut(rules, Rule::parse(QStringLiteral("MATCH,D"), 3));
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0].id, 3);
    // The input list must stay untouched by both calls.
    EXPECT_EQ(rules[1].ruleTarget, u"B");
}

TEST(ProxyGroup, ReadAndWrite)
{
    const ProxyGroup group = readRecord<ProxyGroup>(
        json(R"({"name":"Auto","type":"url-test","proxies":["a","b"],"interval":300,"disable-udp":true,)"
             R"("max-failed-times":5,"include-all-providers":false,"order":"a0"})"));
    // A group read without an id draws a new one, whereas a Rule read from JSON gets -1.
    EXPECT_GT(group.id, 0);
    EXPECT_EQ(group.type, GroupType::URLTest);
    EXPECT_EQ(group.proxies, (QList<QString>{"a", "b"}));
    // An absent key stays distinct from an empty list, and the writer below turns it into null.
    EXPECT_FALSE(group.use.has_value());
    EXPECT_EQ(group.disableUDP, true);
    EXPECT_EQ(group.maxFailedTimes, 5);

    const Json written = toJson(group);
    // The writer emits every key, set or not, so this count has to change when a field is added to
    // the record.
    EXPECT_EQ(written.size(), 22u);
    EXPECT_TRUE(written["use"].is_null());
    // An explicit false must survive as false and not merge with the null that stands for an unset
    // option.
    EXPECT_EQ(written["include-all-providers"], false);
    EXPECT_EQ(readRecord<ProxyGroup>(written), group);
    EXPECT_EQ(readRecord<ProxyGroup>(json(R"({"id":12,"name":"A","type":"select"})")).id, 12);
}

TEST(ProxyGroup, RequiredFields)
{
    // A missing type and an unknown one give different messages, but both list the accepted
    // spellings. Matching is case-sensitive, so "Select" is refused although "select" is valid.
    try {
        readRecord<ProxyGroup>(json(R"({"name":"A"})"));
        FAIL();
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), u"A value must be provided. Supported values: select, url-test, fallback, "
                               u"load-balance, relay");
    }
    try {
        readRecord<ProxyGroup>(json(R"({"name":"A","type":"Select"})"));
        FAIL();
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), u"`Select` is not one of the supported values: select, url-test, fallback, "
                               u"load-balance, relay");
    }
    // A missing name is reported as a TypeError, not as the InvalidArgument used for the type.
    EXPECT_THROW(readRecord<ProxyGroup>(json(R"({"type":"select"})")), TypeError);
}

} // namespace
} // namespace korvel
