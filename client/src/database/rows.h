#pragma once

// The row records of the six tables (one field per column, in column order, values already decoded) and the
// conversions between them, the companions and the records the rest of the client uses. Rows are read by column
// name, so a query may select the columns in any order and beside others.
//
// Column encodings: booleans 1/0; times whole seconds since the epoch, read back as local time; the auto-update
// interval whole milliseconds; lists, sets and maps of texts compact JSON; subscription figures their compact
// JSON object or NULL; enumerations their member names.

#include "base/record.h"
#include "database/companion.h"
#include "database/sql_session.h"
#include "enum/enum.h"
#include "models/profile.h"
#include "models/rule.h"

#include <QDateTime>

#include <optional>

namespace korvel::database {

struct RawProfile {
    qint64 id = 0;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<QDateTime> lastUpdateDate;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    // Milliseconds.
    qint64 autoUpdateDuration = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = false;
    Map<QString, QString> selectedMap;
    Set<QString> unfoldSet;
    std::optional<qint64> order;

    // Throws InvalidArgument for an overwrite type that names no member.
    static RawProfile read(Row& row);
};
KORVEL_RECORD(RawProfile, KORVEL_FIELD(id), KORVEL_FIELD(label), KORVEL_FIELD(currentGroupName), KORVEL_FIELD(url),
              KORVEL_FIELD(lastUpdateDate), KORVEL_FIELD(overwriteType), KORVEL_FIELD(scriptId),
              KORVEL_FIELD(autoUpdateDuration), KORVEL_FIELD(subscriptionInfo), KORVEL_FIELD(autoUpdate),
              KORVEL_FIELD(selectedMap), KORVEL_FIELD(unfoldSet), KORVEL_FIELD(order))

struct RawScript {
    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;

    static RawScript read(Row& row);
};
KORVEL_RECORD(RawScript, KORVEL_FIELD(id), KORVEL_FIELD(label), KORVEL_FIELD(lastUpdateTime))

struct RawRule {
    qint64 id = 0;
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
    bool noResolve = false;
    bool src = false;

    // The action is read leniently (parseStoredRuleAction) and never fails.
    static RawRule read(Row& row);
};
KORVEL_RECORD(RawRule, KORVEL_FIELD(id), KORVEL_FIELD(ruleAction), KORVEL_FIELD(content), KORVEL_FIELD(ruleTarget),
              KORVEL_FIELD(ruleProvider), KORVEL_FIELD(subRule), KORVEL_FIELD(noResolve), KORVEL_FIELD(src))

struct RawProfileRuleLink {
    QString id;
    std::optional<qint64> profileId;
    qint64 ruleId = 0;
    std::optional<RuleScene> scene;
    std::optional<QString> order;

    static RawProfileRuleLink read(Row& row);
};
KORVEL_RECORD(RawProfileRuleLink, KORVEL_FIELD(id), KORVEL_FIELD(profileId), KORVEL_FIELD(ruleId), KORVEL_FIELD(scene),
              KORVEL_FIELD(order))

struct RawProxyGroup {
    qint64 id = 0;
    std::optional<qint64> profileId;
    QString name;
    GroupType type = GroupType::Selector;
    std::optional<QList<QString>> proxies;
    std::optional<QList<QString>> use;
    std::optional<QString> url;
    std::optional<qint64> interval;
    std::optional<qint64> timeout;
    std::optional<qint64> maxFailedTimes;
    std::optional<bool> lazy;
    std::optional<bool> disableUDP;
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

    // Throws InvalidArgument for a type that GroupType.parse does not accept.
    static RawProxyGroup read(Row& row);
};
KORVEL_RECORD(RawProxyGroup, KORVEL_FIELD(id), KORVEL_FIELD(profileId), KORVEL_FIELD(name), KORVEL_FIELD(type),
              KORVEL_FIELD(proxies), KORVEL_FIELD(use), KORVEL_FIELD(url), KORVEL_FIELD(interval),
              KORVEL_FIELD(timeout), KORVEL_FIELD(maxFailedTimes), KORVEL_FIELD(lazy), KORVEL_FIELD(disableUDP),
              KORVEL_FIELD(filter), KORVEL_FIELD(excludeFilter), KORVEL_FIELD(excludeType),
              KORVEL_FIELD(expectedStatus), KORVEL_FIELD(includeAll), KORVEL_FIELD(includeAllProxies),
              KORVEL_FIELD(includeAllProviders), KORVEL_FIELD(hidden), KORVEL_FIELD(icon), KORVEL_FIELD(order))

// Nothing reads or writes icon records; the table is part of the schema only.
struct IconRecord {
    QString url;
    qint64 lastAccessed = 0;
};
KORVEL_RECORD(IconRecord, KORVEL_FIELD(url), KORVEL_FIELD(lastAccessed))

// The table's columns as a select list, each taken from the alias and named as itself ("r"."id" AS "id", ...).
QString selectList(const TableInfo& table, const QString& alias);

Profile toProfile(const RawProfile& raw);
// Every column; order is the given position, else the profile's own.
ProfilesCompanion toCompanion(const Profile& profile, std::optional<qint64> order = std::nullopt);

Script toScript(const RawScript& raw);
ScriptsCompanion toCompanion(const Script& script);

// The rule with its link's order key.
Rule toRule(RawRule raw, std::optional<QString> order);
// The eight rule columns; the order key lives on the link.
RulesCompanion toCompanion(const Rule& rule);

// The stored id is dropped: a link's key is always made from its parts.
ProfileRuleLink toLink(const RawProfileRuleLink& raw);
// id is the link's key; order is the given key, else the link's own.
ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink& link, std::optional<QString> order = std::nullopt);

ProxyGroup toProxyGroup(const RawProxyGroup& raw);
// Every column; the group's own profile id when it has one, else the given one; order is the given key, else the
// group's own.
ProxyGroupsCompanion toCompanion(const ProxyGroup& group, std::optional<qint64> profileId,
                                 std::optional<QString> order);

} // namespace korvel::database
