#pragma once

// The user's own proxy groups and routing rules. A rule has two outward forms: its JSON record and the core's
// one-line text form ("DOMAIN-SUFFIX,example.com,DIRECT"), which parse() reads and rawValue() writes.

#include "base/record.h"
#include "enum/enum.h"

#include <optional>

namespace korvel {

// A proxy group in the core's proxy-groups form, kept per profile. Every key except "profileId", "id" and
// "order" is the core's own and passes through unchanged.
struct ProxyGroup {
    std::optional<qint64> profileId;
    qint64 id = 0;
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QList<QString>> proxies;
    std::optional<QList<QString>> use;
    std::optional<qint64> interval;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
    std::optional<QString> url;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<QString> filter;
    std::optional<QString> excludeFilter;
    std::optional<QString> excludeType;
    std::optional<QString> expectedStatus;
    std::optional<bool> includeAll;
    std::optional<bool> includeAllProxies;
    std::optional<bool> includeAllProviders;
    std::optional<bool> hidden;
    std::optional<QString> icon;
    std::optional<QString> order;

    // A missing or null "id" draws a new one, so every group read has an id.
    static qint64 readId(const Json& json);
};
KORVEL_RECORD(ProxyGroup, KORVEL_FIELD(profileId), KORVEL_FIELD(id).readWith(&ProxyGroup::readId),
              KORVEL_FIELD(name).required(), KORVEL_FIELD(type).required(), KORVEL_FIELD(proxies), KORVEL_FIELD(use),
              KORVEL_FIELD(interval), KORVEL_FIELD(lazy), KORVEL_FIELD(disableUDP).key("disable-udp"),
              KORVEL_FIELD(url), KORVEL_FIELD(timeout), KORVEL_FIELD(maxFailedTimes).key("max-failed-times"),
              KORVEL_FIELD(filter), KORVEL_FIELD(excludeFilter).key("exclude-filter"),
              KORVEL_FIELD(excludeType).key("exclude-type"), KORVEL_FIELD(expectedStatus).key("expected-status"),
              KORVEL_FIELD(includeAll).key("include-all"), KORVEL_FIELD(includeAllProxies).key("include-all-proxies"),
              KORVEL_FIELD(includeAllProviders).key("include-all-providers"), KORVEL_FIELD(hidden), KORVEL_FIELD(icon),
              KORVEL_FIELD(order))

// One routing rule. id -1 means not yet assigned. JSON carries the keyword's member name (DOMAIN_SUFFIX); the
// rule line carries its core form (DOMAIN-SUFFIX).
struct Rule {
    qint64 id = -1;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;
    std::optional<QString> order;

    // Reads a core rule line; without an id a new one is drawn first, also for an empty line. Throws
    // FormatError for a non-empty line without any positional item (only commas or flag words), for a logical or
    // SUB-RULE condition list whose parentheses never close, and for a line with more positional items than its
    // keyword takes (a comma inside the content or the target), which no reading would keep whole.
    static Rule parse(const QString& line, std::optional<qint64> id = std::nullopt);

    // The rule as one core rule line.
    QString rawValue() const;
    // Whether the rule may be written into a core configuration: it has a target and, unless MATCH, content.
    bool isInjectable() const;
    // Whether the rule's line reads back as the same content and target: a comma inside either splits the line.
    bool lineKeepsWhole() const;
    // The rule itself when it has an order key, else a copy with a key that sorts before `before` ("a0" when
    // there is none).
    Rule autoOrder(const std::optional<QString>& before) const;
};
KORVEL_RECORD(Rule, KORVEL_FIELD(id), KORVEL_FIELD(ruleAction), KORVEL_FIELD(content), KORVEL_FIELD(ruleTarget),
              KORVEL_FIELD(ruleProvider), KORVEL_FIELD(subRule), KORVEL_FIELD(noResolve), KORVEL_FIELD(src),
              KORVEL_FIELD(order))

// A copy of rules in which the rule of the same id is replaced in place, or the rule is put first.
QList<Rule> copyAndPut(const QList<Rule>& rules, const Rule& rule);

} // namespace korvel
