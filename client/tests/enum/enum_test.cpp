/*
 * Pins the exact strings, positions and list contents that the enum helpers give back. Much of it
 * guards outward forms, namely names in configuration text, JSON values and storage keys, so a
 * renamed or moved enumerator shows up here as a failure. The helpers keep several spellings of
 * one value apart, and the tests set these side by side. No test depends on another or leaves
 * state behind.
 */
#include "enum/enum.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Enum, StringFormAndExternalNames)
{
    EXPECT_EQ(enumToString(GroupType::Selector), u"GroupType.Selector");
    EXPECT_EQ(enumExternal(GroupType::URLTest), u"url-test");
    // The closed state has an empty external name rather than none at all, and in JSON it is
    // likewise the string "" and not null.
    EXPECT_EQ(enumExternal(ExternalControllerStatus::close), u"");
    EXPECT_EQ(enumExternal(ExternalControllerStatus::open), u"127.0.0.1:9090");
    EXPECT_EQ(enumExternal(DnsMode::fakeIp), u"fake-ip");
    // The generic external name keeps the underscore of the enumerator; the hyphenated spelling
    // comes from ruleActionValue, and ruleActionFromValue reads that one back.
    EXPECT_EQ(enumExternal(RuleAction::DOMAIN_SUFFIX), u"DOMAIN_SUFFIX");
    EXPECT_EQ(ruleActionValue(RuleAction::DOMAIN_SUFFIX), u"DOMAIN-SUFFIX");
    EXPECT_EQ(ruleActionFromValue(u"SRC-IP-CIDR"), RuleAction::SRC_IP_CIDR);
    EXPECT_EQ(enumToJson(ExternalControllerStatus::close), Json(""));
}

TEST(Enum, PositionsThatCallersRelyOn)
{
    // Positions count from 0, so inserting an enumerator ahead of one of these shifts its number
    // and breaks the callers that use it.
    EXPECT_EQ(enumIndex(FunctionTag::suspend), 23);
    EXPECT_EQ(enumIndex(FunctionTag::loadedProvider), 19);
    EXPECT_EQ(enumIndex(PageLabel::more), 10);
    EXPECT_EQ(enumIndex(PageLabel::logs), 4);
    EXPECT_EQ(enumIndex(LoadingTag::proxies), 2);
    EXPECT_EQ(enumIndex(ItemPosition::startAndEnd), 3);
    EXPECT_EQ(enumValues<RuleAction>().size(), 33);
}

TEST(Enum, GroupTypeParsingIgnoresCaseButLookupDoesNot)
{
    EXPECT_EQ(parseGroupType(QStringLiteral("LOAD-BALANCE")), GroupType::LoadBalance);
    EXPECT_EQ(parseGroupType(QStringLiteral("urltest")), GroupType::URLTest);
    EXPECT_EQ(parseGroupType(QStringLiteral("Selector")), GroupType::Selector);
    // An unknown name throws here, while getGroupType below answers an empty optional and also
    // rejects spellings that this parser accepts, such as "urltest".
    EXPECT_THROW(parseGroupType(QStringLiteral("chain")), UnimplementedError);

    EXPECT_EQ(getGroupType(QStringLiteral("URLTest")), GroupType::URLTest);
    EXPECT_EQ(getGroupType(QStringLiteral("url-test")), std::nullopt);
    EXPECT_EQ(getGroupType(QStringLiteral("urltest")), std::nullopt);
    EXPECT_EQ(groupTypeValueList(), QStringList({"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
}

TEST(Enum, GeoResourceIsCaseSensitive)
{
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geoip")), GeoResource::GEOIP);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("geo-site")), GeoResource::GEOSITE);
    EXPECT_EQ(geoResourceFromJson(QStringLiteral("mmdb")), GeoResource::MMDB);
    try {
        geoResourceFromJson(QStringLiteral("GEOIP"));
        // Reached when nothing was thrown; the uppercase enumerator name must not pass as the JSON
        // value "geoip".
        FAIL();
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), u"Invalid geo resource");
        EXPECT_EQ(e.name(), u"value");
        EXPECT_EQ(e.value(), u"GEOIP");
    }
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::GEOSITE), u"geo_resource_GEOSITE");
}

TEST(Enum, RuleActionLists)
{
    const auto added = addedRuleActions();
    // The 33 actions less the three checked as absent below leave 30.
    EXPECT_EQ(added.size(), 30);
    EXPECT_EQ(added.first(), RuleAction::DOMAIN);
    EXPECT_EQ(added.last(), RuleAction::NOT);
    EXPECT_FALSE(added.contains(RuleAction::MATCH));
    EXPECT_FALSE(added.contains(RuleAction::RULE_SET));
    EXPECT_FALSE(added.contains(RuleAction::SUB_RULE));
    EXPECT_EQ(ruleTargetBaseTargets(), QStringList({"DIRECT", "REJECT"}));
    EXPECT_TRUE(ruleActionHasParams(RuleAction::IP_CIDR6));
    EXPECT_FALSE(ruleActionHasParams(RuleAction::DOMAIN));
}

} // namespace
} // namespace korvel
