/*
 * Translates between enum members and their text spellings. Group types and geo resources are
 * matched against fixed spellings and throw on anything else, while the two lookups that may fail
 * quietly return an empty optional. Rule actions have a single mapping, ruleActionValue, and the
 * reverse lookup runs it over the members, so the two directions cannot drift apart.
 */
#include "enum/enum.h"

namespace korvel {

GroupType parseGroupType(const QString& text)
{
    // Lower-casing first lets the member name "URLTest" match "urltest" beside the core's
    // "url-test".
    const QString t = text.toLower();
    if (t == u"url-test" || t == u"urltest") {
        return GroupType::URLTest;
    }
    if (t == u"select" || t == u"selector") {
        return GroupType::Selector;
    }
    if (t == u"fallback") {
        return GroupType::Fallback;
    }
    if (t == u"load-balance" || t == u"loadbalance") {
        return GroupType::LoadBalance;
    }
    if (t == u"relay") {
        return GroupType::Relay;
    }
    throw UnimplementedError("");
}

bool isComputedSelected(GroupType type) { return type == GroupType::URLTest || type == GroupType::Fallback; }

QStringList groupTypeValueList() { return enumNames<GroupType>().names(); }

std::optional<GroupType> getGroupType(const QString& text) { return enumFromName<GroupType>(text); }

GeoResource geoResourceFromJson(const QString& text)
{
    if (text == u"mmdb") {
        return GeoResource::MMDB;
    }
    if (text == u"asn") {
        return GeoResource::ASN;
    }
    if (text == u"geo-ip" || text == u"geoip") {
        return GeoResource::GEOIP;
    }
    if (text == u"geo-site" || text == u"geosite") {
        return GeoResource::GEOSITE;
    }
    throw InvalidArgument(QStringLiteral("Invalid geo resource"), QStringLiteral("value"), text);
}

QString geoResourceUpdatingKey(GeoResource resource) { return QStringLiteral("geo_resource_") + enumName(resource); }

QStringList ruleTargetBaseTargets() { return {QStringLiteral("DIRECT"), QStringLiteral("REJECT")}; }

QString ruleActionValue(RuleAction action)
{
    QString v = enumName(action);
    // DOMAIN_SUFFIX becomes DOMAIN-SUFFIX; a name without an underscore, such as GEOIP, passes
    // unchanged.
    v.replace(QLatin1Char('_'), QLatin1Char('-'));
    return v;
}

std::optional<RuleAction> ruleActionFromValue(QStringView value)
{
    // The dashed form is compared, case-sensitively: "IP-CIDR" is found, "IP_CIDR" is not.
    for (RuleAction a : enumValues<RuleAction>()) {
        if (ruleActionValue(a) == value) {
            return a;
        }
    }
    return std::nullopt;
}

bool ruleActionHasParams(RuleAction action)
{
    switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
        return true;
    // A kind added to the enum has no options until it is listed above.
    default:
        return false;
    }
}

QList<RuleAction> addedRuleActions()
{
    QList<RuleAction> out;
    for (RuleAction a : enumValues<RuleAction>()) {
        // A new member joins the choices by itself unless it is excluded here.
        if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE) {
            out.append(a);
        }
    }
    return out;
}

} // namespace korvel
