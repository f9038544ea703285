/*
 * Converts between SQLite rows, companions and the client's own records, without running any SQL
 * itself. Reading takes two steps: the read method of a Raw record decodes the columns by name,
 * then a conversion function copies the decoded fields into the client record, for rules adding
 * the order key of the link. Writing takes one step: a toCompanion overload encodes the fields and
 * sets them by column name. The small helpers at the top hold the encodings for both directions,
 * so changing one needs the matching change on the other side, and rows already stored must still
 * be readable.
 */
#include "database/rows.h"

#include "database/rule_storage.h"

namespace korvel::database {
namespace {

// ---- encodings ----------------------------------------------------------------------------------------------

SqlValue orNull(const std::optional<QString>& v) { return v ? SqlValue(*v) : sqlNull(); }
// An absent value becomes SQL NULL while a present zero is stored as 0, so the two stay apart when
// read back.
SqlValue orNull(const std::optional<qint64>& v) { return v ? SqlValue(*v) : sqlNull(); }
// An integer rather than a bool goes into the column; the readers turn it back by comparing with
// zero.
SqlValue boolValue(bool v) { return qint64(v ? 1 : 0); }
SqlValue orNull(const std::optional<bool>& v) { return v ? boolValue(*v) : sqlNull(); }
// Fractions of a second are lost: a time of 10:00:05.900 is read back as 10:00:05.000.
SqlValue timeValue(const QDateTime& t) { return t.toSecsSinceEpoch(); }
template <class V>
SqlValue jsonValue(const V& v)
{
    return dumpJson(writeValue(v));
}
// Absence is SQL NULL, not a JSON text. An empty list that is present still goes through
// jsonValue, so a group with an empty proxies list and one with the field unset remain different
// after a round trip.
template <class V>
SqlValue jsonOrNull(const std::optional<V>& v)
{
    return v ? jsonValue(*v) : sqlNull();
}

// ---- decodings ----------------------------------------------------------------------------------------------

std::optional<bool> booleanOrNull(Row& row, const char* column)
{
    // Three states survive: NULL is unset, 0 is false, and any other integer, such as 2, is true.
    const auto v = row.integerOrNull(column);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

// For columns whose record field has no unset state, so the text is parsed unconditionally; the
// optional variant below tests for NULL first.
template <class V>
V json(Row& row, const char* column)
{
    return readValue<V>(parseJson(row.text(column)));
}

template <class V>
std::optional<V> jsonOrNull(Row& row, const char* column)
{
    const auto t = row.textOrNull(column);
    return t ? std::optional<V>(readValue<V>(parseJson(*t))) : std::nullopt;
}

// An unknown name throws instead of falling back to a default, so one such value makes the read of
// its whole profile row fail. Rule actions and scenes go the other way, through the lenient
// parsers of rule_storage.
OverwriteType overwriteTypeOf(const QString& name)
{
    if (auto type = enumFromName<OverwriteType>(name)) {
        return *type;
    }
    throw InvalidArgument(unsupportedEnumMessage(enumNames<OverwriteType>(), name));
}

// Turns the UnimplementedError of parseGroupType into InvalidArgument, so that a bad stored group
// type fails with the same exception class as a bad overwrite type. Other exceptions pass through
// unchanged.
GroupType groupTypeOf(const QString& text)
{
    try {
        return parseGroupType(text);
    } catch (const UnimplementedError&) {
        throw InvalidArgument(QStringLiteral("Unknown proxy group type: ") + text);
    }
}

} // namespace

RawProfile RawProfile::read(Row& row)
{
    RawProfile r;
    r.id = row.integer("id");
    r.label = row.text("label");
    r.currentGroupName = row.textOrNull("current_group_name");
    r.url = row.text("url");
    const auto updated = row.integerOrNull("last_update_date");
    // NULL is tested before converting because 0 is a real time, the start of 1970 in UTC, and
    // must not stand for a missing date.
    r.lastUpdateDate = updated ? std::optional(QDateTime::fromSecsSinceEpoch(*updated)) : std::nullopt;
    r.overwriteType = overwriteTypeOf(row.text("overwrite_type"));
    r.scriptId = row.integerOrNull("script_id");
    r.autoUpdateDuration = row.integer("auto_update_duration_millis");
    r.subscriptionInfo = jsonOrNull<SubscriptionInfo>(row, "subscription_info");
    r.autoUpdate = row.integer("auto_update") != 0;
    r.selectedMap = json<Map<QString, QString>>(row, "selected_map");
    r.unfoldSet = json<Set<QString>>(row, "unfold_set");
    r.order = row.integerOrNull("order");
    return r;
}

RawScript RawScript::read(Row& row)
{
    RawScript r;
    r.id = row.integer("id");
    r.label = row.text("label");
    r.lastUpdateTime = QDateTime::fromSecsSinceEpoch(row.integer("last_update_time"));
    return r;
}

RawRule RawRule::read(Row& row)
{
    RawRule r;
    r.id = row.integer("id");
    // Only the action of the parsed result is used here; content and target are taken from their
    // own columns below.
    r.ruleAction = parseStoredRuleAction(row.text("rule_action")).action;
    r.content = row.textOrNull("content");
    r.ruleTarget = row.textOrNull("rule_target");
    r.ruleProvider = row.textOrNull("rule_provider");
    r.subRule = row.textOrNull("sub_rule");
    r.noResolve = row.integer("no_resolve") != 0;
    r.src = row.integer("src") != 0;
    return r;
}

RawProfileRuleLink RawProfileRuleLink::read(Row& row)
{
    RawProfileRuleLink r;
    r.id = row.text("id");
    r.profileId = row.integerOrNull("profile_id");
    r.ruleId = row.integer("rule_id");
    // NULL and a text that names no scene both arrive as an unset scene.
    r.scene = parseStoredRuleScene(row.textOrNull("scene"));
    r.order = row.textOrNull("order");
    return r;
}

RawProxyGroup RawProxyGroup::read(Row& row)
{
    RawProxyGroup r;
    r.id = row.integer("id");
    r.profileId = row.integerOrNull("profile_id");
    r.name = row.text("name");
    r.type = groupTypeOf(row.text("type"));
    r.proxies = jsonOrNull<QList<QString>>(row, "proxies");
    r.use = jsonOrNull<QList<QString>>(row, "use");
    r.url = row.textOrNull("url");
    r.interval = row.integerOrNull("interval");
    r.timeout = row.integerOrNull("timeout");
    r.maxFailedTimes = row.integerOrNull("max_failed_times");
    r.lazy = booleanOrNull(row, "lazy");
    r.disableUDP = booleanOrNull(row, "disable_u_d_p");
    r.filter = row.textOrNull("filter");
    r.excludeFilter = row.textOrNull("exclude_filter");
    r.excludeType = row.textOrNull("exclude_type");
    r.expectedStatus = row.textOrNull("expected_status");
    r.includeAll = booleanOrNull(row, "include_all");
    r.includeAllProxies = booleanOrNull(row, "include_all_proxies");
    r.includeAllProviders = booleanOrNull(row, "include_all_providers");
    r.hidden = booleanOrNull(row, "hidden");
    r.icon = row.textOrNull("icon");
    r.order = row.textOrNull("order");
    return r;
}

// Names are quoted because some, such as order, are SQL keywords. The alias keeps a column
// unambiguous in a join where both tables have one of that name, as with id in the rules query,
// and the AS name lets the row readers find it by its plain name.
QString selectList(const TableInfo& table, const QString& alias)
{
    QStringList out;
    for (const Column& c : table.columns()) {
        out.append(quoted(alias) + QLatin1Char('.') + quoted(c.name) + QStringLiteral(" AS ") + quoted(c.name));
    }
    return out.join(QStringLiteral(", "));
}

Profile toProfile(const RawProfile& raw)
{
    Profile p;
    p.id = raw.id;
    p.label = raw.label;
    p.currentGroupName = raw.currentGroupName;
    p.url = raw.url;
    p.lastUpdateDate = raw.lastUpdateDate;
    // The raw count is wrapped in the unit toCompanion writes: 3600000 becomes one hour.
    p.autoUpdateDuration = std::chrono::milliseconds(raw.autoUpdateDuration);
    p.subscriptionInfo = raw.subscriptionInfo;
    p.autoUpdate = raw.autoUpdate;
    p.selectedMap = raw.selectedMap;
    p.unfoldSet = raw.unfoldSet;
    p.overwriteType = raw.overwriteType;
    p.scriptId = raw.scriptId;
    p.order = raw.order;
    return p;
}

// The order argument wins over the profile's own: 2 given for a profile holding 7 writes 2, and no
// argument writes 7. Passing nullopt therefore does not clear a position; NULL is written only
// when both are unset.
ProfilesCompanion toCompanion(const Profile& profile, std::optional<qint64> order)
{
    ProfilesCompanion c;
    c.set(QStringLiteral("id"), profile.id)
        .set(QStringLiteral("label"), profile.label)
        .set(QStringLiteral("current_group_name"), orNull(profile.currentGroupName))
        .set(QStringLiteral("url"), profile.url)
        .set(QStringLiteral("last_update_date"),
             profile.lastUpdateDate ? timeValue(*profile.lastUpdateDate) : sqlNull())
        .set(QStringLiteral("overwrite_type"), enumName(profile.overwriteType))
        .set(QStringLiteral("script_id"), orNull(profile.scriptId))
        .set(QStringLiteral("auto_update_duration_millis"),
             qint64(std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count()))
        .set(QStringLiteral("subscription_info"), jsonOrNull(profile.subscriptionInfo))
        .set(QStringLiteral("auto_update"), boolValue(profile.autoUpdate))
        .set(QStringLiteral("selected_map"), jsonValue(profile.selectedMap))
        .set(QStringLiteral("unfold_set"), jsonValue(profile.unfoldSet))
        .set(QStringLiteral("order"), orNull(order ? order : profile.order));
    return c;
}

Script toScript(const RawScript& raw) { return Script{raw.id, raw.label, raw.lastUpdateTime}; }

ScriptsCompanion toCompanion(const Script& script)
{
    ScriptsCompanion c;
    c.set(QStringLiteral("id"), script.id)
        .set(QStringLiteral("label"), script.label)
        .set(QStringLiteral("last_update_time"), timeValue(script.lastUpdateTime));
    return c;
}

// Takes the raw rule by value so that its texts can be moved out instead of copied. The order has
// to come from the caller because the rules table has no such column.
Rule toRule(RawRule raw, std::optional<QString> order)
{
    Rule r;
    r.id = raw.id;
    r.ruleAction = raw.ruleAction;
    r.content = std::move(raw.content);
    r.ruleTarget = std::move(raw.ruleTarget);
    r.ruleProvider = std::move(raw.ruleProvider);
    r.subRule = std::move(raw.subRule);
    r.noResolve = raw.noResolve;
    r.src = raw.src;
    r.order = std::move(order);
    return r;
}

// The action is written as its member name, which parseStoredRuleAction looks up first. Saving a
// rule read from an older spelling therefore normalises it: "DOMAIN-SUFFIX" in the column becomes
// "DOMAIN_SUFFIX".
RulesCompanion toCompanion(const Rule& rule)
{
    RulesCompanion c;
    c.set(QStringLiteral("id"), rule.id)
        .set(QStringLiteral("rule_action"), enumName(rule.ruleAction))
        .set(QStringLiteral("content"), orNull(rule.content))
        .set(QStringLiteral("rule_target"), orNull(rule.ruleTarget))
        .set(QStringLiteral("rule_provider"), orNull(rule.ruleProvider))
        .set(QStringLiteral("sub_rule"), orNull(rule.subRule))
        .set(QStringLiteral("no_resolve"), boolValue(rule.noResolve))
        .set(QStringLiteral("src"), boolValue(rule.src));
    return c;
}

// The initialiser is positional and so depends on the field order of ProfileRuleLink. Code that
// needs the id actually stored, as resetOrders in the rules DAO does, must keep the raw row.
ProfileRuleLink toLink(const RawProfileRuleLink& raw)
{
    return ProfileRuleLink{raw.profileId, raw.ruleId, raw.scene, raw.order};
}

// Because the id is computed from the link, writing the same link again addresses the same row.
ProfileRuleLinksCompanion toCompanion(const ProfileRuleLink& link, std::optional<QString> order)
{
    ProfileRuleLinksCompanion c;
    c.set(QStringLiteral("id"), link.key())
        .set(QStringLiteral("profile_id"), orNull(link.profileId))
        .set(QStringLiteral("rule_id"), link.ruleId)
        .set(QStringLiteral("scene"), link.scene ? SqlValue(enumName(*link.scene)) : sqlNull())
        .set(QStringLiteral("order"), orNull(order ? order : link.order));
    return c;
}

// Fields are copied by hand, so a new column needs a line here, in RawProxyGroup::read and in
// toCompanion. A forgotten one still compiles and leaves the field at its default or the column
// out of the companion.
ProxyGroup toProxyGroup(const RawProxyGroup& raw)
{
    ProxyGroup g;
    g.profileId = raw.profileId;
    g.id = raw.id;
    g.name = raw.name;
    g.type = raw.type;
    g.proxies = raw.proxies;
    g.use = raw.use;
    g.interval = raw.interval;
    g.lazy = raw.lazy;
    g.disableUDP = raw.disableUDP;
    g.url = raw.url;
    g.timeout = raw.timeout;
    g.maxFailedTimes = raw.maxFailedTimes;
    g.filter = raw.filter;
    g.excludeFilter = raw.excludeFilter;
    g.excludeType = raw.excludeType;
    g.expectedStatus = raw.expectedStatus;
    g.includeAll = raw.includeAll;
    g.includeAllProxies = raw.includeAllProxies;
    g.includeAllProviders = raw.includeAllProviders;
    g.hidden = raw.hidden;
    g.icon = raw.icon;
    g.order = raw.order;
    return g;
}

// The two fallbacks run in opposite directions. A group with profile id 5 keeps 5 even when 9 is
// passed, whereas a passed order key replaces the group's own.
ProxyGroupsCompanion toCompanion(const ProxyGroup& group, std::optional<qint64> profileId, std::optional<QString> order)
{
    ProxyGroupsCompanion c;
    // The type is written in its external form, not as the member name used for other
    // enumerations, and is read back through parseGroupType.
    c.set(QStringLiteral("id"), group.id)
        .set(QStringLiteral("profile_id"), orNull(group.profileId ? group.profileId : profileId))
        .set(QStringLiteral("name"), group.name)
        .set(QStringLiteral("type"), enumExternal(group.type))
        .set(QStringLiteral("proxies"), jsonOrNull(group.proxies))
        .set(QStringLiteral("use"), jsonOrNull(group.use))
        .set(QStringLiteral("url"), orNull(group.url))
        .set(QStringLiteral("interval"), orNull(group.interval))
        .set(QStringLiteral("timeout"), orNull(group.timeout))
        .set(QStringLiteral("max_failed_times"), orNull(group.maxFailedTimes))
        .set(QStringLiteral("lazy"), orNull(group.lazy))
        .set(QStringLiteral("disable_u_d_p"), orNull(group.disableUDP))
        .set(QStringLiteral("filter"), orNull(group.filter))
        .set(QStringLiteral("exclude_filter"), orNull(group.excludeFilter))
        .set(QStringLiteral("exclude_type"), orNull(group.excludeType))
        .set(QStringLiteral("expected_status"), orNull(group.expectedStatus))
        .set(QStringLiteral("include_all"), orNull(group.includeAll))
        .set(QStringLiteral("include_all_proxies"), orNull(group.includeAllProxies))
        .set(QStringLiteral("include_all_providers"), orNull(group.includeAllProviders))
        .set(QStringLiteral("hidden"), orNull(group.hidden))
        .set(QStringLiteral("icon"), orNull(group.icon))
        .set(QStringLiteral("order"), orNull(order ? order : group.order));
    return c;
}

// One definition for each KORVEL_RECORD declaration in the header, IconRecord included although it
// has no conversions here.
KORVEL_RECORD_DEFINE(RawProfile)
KORVEL_RECORD_DEFINE(RawScript)
KORVEL_RECORD_DEFINE(RawRule)
KORVEL_RECORD_DEFINE(RawProfileRuleLink)
KORVEL_RECORD_DEFINE(RawProxyGroup)
KORVEL_RECORD_DEFINE(IconRecord)

} // namespace korvel::database
