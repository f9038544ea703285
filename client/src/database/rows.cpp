#include "database/rows.h"

#include "database/rule_storage.h"

#include <SQLiteCpp/Statement.h>

namespace korvel::database {
namespace {

// ---- encodings ----------------------------------------------------------------------------------------------

SqlValue orNull(const std::optional<QString>& v) { return v ? SqlValue(*v) : sqlNull(); }
SqlValue orNull(const std::optional<qint64>& v) { return v ? SqlValue(*v) : sqlNull(); }
SqlValue boolValue(bool v) { return qint64(v ? 1 : 0); }
SqlValue orNull(const std::optional<bool>& v) { return v ? boolValue(*v) : sqlNull(); }
SqlValue timeValue(const QDateTime& t) { return t.toSecsSinceEpoch(); }
template <class V>
SqlValue jsonValue(const V& v)
{
    return dumpJson(writeValue(v));
}
template <class V>
SqlValue jsonOrNull(const std::optional<V>& v)
{
    return v ? jsonValue(*v) : sqlNull();
}

// ---- decodings ----------------------------------------------------------------------------------------------

// Reads the columns of one row in order.
class Cells {
public:
    Cells(SQLite::Statement& row, int first) : _row(row), _next(first) {}

    qint64 integer() { return database::integer(_row, _next++); }
    std::optional<qint64> integerOrNull() { return database::integerOrNull(_row, _next++); }
    QString text() { return database::text(_row, _next++); }
    std::optional<QString> textOrNull() { return database::textOrNull(_row, _next++); }
    bool boolean() { return integer() != 0; }
    std::optional<bool> booleanOrNull()
    {
        const auto v = integerOrNull();
        return v ? std::optional<bool>(*v != 0) : std::nullopt;
    }
    QDateTime time() { return QDateTime::fromSecsSinceEpoch(integer()); }
    std::optional<QDateTime> timeOrNull()
    {
        const auto v = integerOrNull();
        return v ? std::optional(QDateTime::fromSecsSinceEpoch(*v)) : std::nullopt;
    }
    template <class V>
    V json()
    {
        return readValue<V>(parseJson(text()));
    }
    template <class V>
    std::optional<V> jsonOrNull()
    {
        const auto t = textOrNull();
        return t ? std::optional<V>(readValue<V>(parseJson(*t))) : std::nullopt;
    }

private:
    SQLite::Statement& _row;
    int _next;
};

OverwriteType overwriteTypeOf(const QString& name)
{
    if (auto type = enumFromName<OverwriteType>(name)) {
        return *type;
    }
    throw InvalidArgument(unsupportedEnumMessage(enumNames<OverwriteType>(), name));
}

GroupType groupTypeOf(const QString& text)
{
    try {
        return parseGroupType(text);
    } catch (const UnimplementedError&) {
        throw InvalidArgument(QStringLiteral("Unknown proxy group type: ") + text);
    }
}

} // namespace

RawProfile RawProfile::read(SQLite::Statement& row, int first)
{
    Cells c(row, first);
    RawProfile r;
    r.id = c.integer();
    r.label = c.text();
    r.currentGroupName = c.textOrNull();
    r.url = c.text();
    r.lastUpdateDate = c.timeOrNull();
    r.overwriteType = overwriteTypeOf(c.text());
    r.scriptId = c.integerOrNull();
    r.autoUpdateDuration = c.integer();
    r.subscriptionInfo = c.jsonOrNull<SubscriptionInfo>();
    r.autoUpdate = c.boolean();
    r.selectedMap = c.json<Map<QString, QString>>();
    r.unfoldSet = c.json<Set<QString>>();
    r.order = c.integerOrNull();
    return r;
}

RawScript RawScript::read(SQLite::Statement& row, int first)
{
    Cells c(row, first);
    RawScript r;
    r.id = c.integer();
    r.label = c.text();
    r.lastUpdateTime = c.time();
    return r;
}

RawRule RawRule::read(SQLite::Statement& row, int first)
{
    Cells c(row, first);
    RawRule r;
    r.id = c.integer();
    r.ruleAction = parseStoredRuleAction(c.text()).action;
    r.content = c.textOrNull();
    r.ruleTarget = c.textOrNull();
    r.ruleProvider = c.textOrNull();
    r.subRule = c.textOrNull();
    r.noResolve = c.boolean();
    r.src = c.boolean();
    return r;
}

RawProfileRuleLink RawProfileRuleLink::read(SQLite::Statement& row, int first)
{
    Cells c(row, first);
    RawProfileRuleLink r;
    r.id = c.text();
    r.profileId = c.integerOrNull();
    r.ruleId = c.integer();
    r.scene = parseStoredRuleScene(c.textOrNull());
    r.order = c.textOrNull();
    return r;
}

RawProxyGroup RawProxyGroup::read(SQLite::Statement& row, int first)
{
    Cells c(row, first);
    RawProxyGroup r;
    r.id = c.integer();
    r.profileId = c.integerOrNull();
    r.name = c.text();
    r.type = groupTypeOf(c.text());
    r.proxies = c.jsonOrNull<QList<QString>>();
    r.use = c.jsonOrNull<QList<QString>>();
    r.url = c.textOrNull();
    r.interval = c.integerOrNull();
    r.timeout = c.integerOrNull();
    r.maxFailedTimes = c.integerOrNull();
    r.lazy = c.booleanOrNull();
    r.disableUDP = c.booleanOrNull();
    r.filter = c.textOrNull();
    r.excludeFilter = c.textOrNull();
    r.excludeType = c.textOrNull();
    r.expectedStatus = c.textOrNull();
    r.includeAll = c.booleanOrNull();
    r.includeAllProxies = c.booleanOrNull();
    r.includeAllProviders = c.booleanOrNull();
    r.hidden = c.booleanOrNull();
    r.icon = c.textOrNull();
    r.order = c.textOrNull();
    return r;
}

QString selectList(const TableInfo& table, const QString& alias)
{
    QStringList out;
    for (const Column& c : table.columns()) {
        out.append(quoted(alias) + QLatin1Char('.') + quoted(c.name));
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

Rule toRule(const RawRule& raw, const std::optional<QString>& order)
{
    Rule r;
    r.id = raw.id;
    r.ruleAction = raw.ruleAction;
    r.content = raw.content;
    r.ruleTarget = raw.ruleTarget;
    r.ruleProvider = raw.ruleProvider;
    r.subRule = raw.subRule;
    r.noResolve = raw.noResolve;
    r.src = raw.src;
    r.order = order;
    return r;
}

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

ProfileRuleLink toLink(const RawProfileRuleLink& raw)
{
    return ProfileRuleLink{raw.profileId, raw.ruleId, raw.scene, raw.order};
}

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

ProxyGroupsCompanion toCompanion(const ProxyGroup& group, std::optional<qint64> profileId,
                                 std::optional<QString> order)
{
    ProxyGroupsCompanion c;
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

} // namespace korvel::database
