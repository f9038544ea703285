/*
 * Checks a profile's own proxy groups and rules against the names a subscription configuration
 * really offers. The names of proxies, providers and subscription groups are collected first; then
 * a walk from the own groups finds the subscription groups they reach, and only after that are
 * members filtered, since a member may be valid just because the walk kept it. The merged list is
 * built last from both kinds of group. Rule lines are handled apart from this and need no
 * configuration.
 */
#include "profile/profile_sanitizer.h"

#include "enum/enum.h"

#include <QSet>

namespace korvel::profile {
namespace {

// A name as the core reads it: texts as they stand, numbers and flags in their text form.
QString nameText(const Json& value)
{
    if (value.is_string()) {
        return qstr(value);
    }
    if (value.is_number() || value.is_boolean()) {
        // The dump of a number or flag is its plain text, so 123 gives "123" and true gives
        // "true". Other kinds give an empty name, which callers take as no name.
        return qstr(value.dump());
    }
    return {};
}

QString trimmedName(const Json& object)
{
    const auto it = object.find("name");
    return it == object.end() ? QString() : nameText(*it).trimmed();
}

// Keeps the names the predicate accepts; gives how many were removed.
template <class Keep>
qsizetype filterNames(std::optional<QList<QString>>& names, Keep keep)
{
    // A missing list stays missing and counts as no removal; a list that loses all its names stays
    // as an empty list.
    if (!names) {
        return 0;
    }
    const qsizetype before = names->size();
    names->removeIf([&](const QString& name) { return !keep(name); });
    return before - names->size();
}

bool isSet(const std::optional<bool>& flag) { return flag.value_or(false); }

} // namespace

Map<QString, Json> collectSubscriptionGroupsByName(const Json& rawConfig)
{
    Map<QString, Json> groups;
    // end() stands for a root that is no object as well as for a missing key, so the one test
    // below covers both.
    const auto list = rawConfig.is_object() ? rawConfig.find("proxy-groups") : rawConfig.end();
    if (list == rawConfig.end() || !list->is_array()) {
        return groups;
    }
    for (const Json& entry : *list) {
        if (!entry.is_object()) {
            continue;
        }
        const QString name = trimmedName(entry);
        if (!name.isEmpty()) {
            groups.insert(name, entry);
        }
    }
    return groups;
}

Set<QString> collectProxyProviderNamesFromRawConfig(const Json& rawConfig)
{
    Set<QString> names;
    const auto providers = rawConfig.is_object() ? rawConfig.find("proxy-providers") : rawConfig.end();
    if (providers == rawConfig.end() || !providers->is_object()) {
        return names;
    }
    for (const auto& [key, value] : providers->items()) {
        names.insert(qstr(key));
    }
    return names;
}

SanitizedProxyGroups sanitizeCustomProxyGroups(const QList<ProxyGroup>& groups, const Json& rawConfig)
{
    SanitizedProxyGroups result;
    // The result then has no merged entries at all, so a caller must not write them over the
    // subscription's groups.
    if (groups.isEmpty()) {
        return result;
    }

    // The two built-in targets are valid without being listed anywhere; they are the 2 added to
    // the reserve below.
    QSet<QString> known{enumName(RuleTarget::DIRECT), enumName(RuleTarget::REJECT)};
    const auto proxies = rawConfig.is_object() ? rawConfig.find("proxies") : rawConfig.end();
    if (proxies != rawConfig.end() && proxies->is_array()) {
        known.reserve(static_cast<qsizetype>(proxies->size()) + 2);
        for (const Json& proxy : *proxies) {
            if (proxy.is_object()) {
                if (QString name = trimmedName(proxy); !name.isEmpty()) {
                    known.insert(std::move(name));
                }
            }
        }
    }
    const Map<QString, Json> subscriptionGroups = collectSubscriptionGroupsByName(rawConfig);
    const Set<QString> providers = collectProxyProviderNamesFromRawConfig(rawConfig);
    // All own names are gathered before any member is judged, so a group may name one that comes
    // later in the list.
    QSet<QString> customNames;
    for (const ProxyGroup& group : groups) {
        customNames.insert(group.name);
    }

    // Subscription groups that the own groups reach, directly or through other subscription groups.
    QSet<QString> retained;
    // An own group or a proxy of the same name goes before a subscription group, which is then not
    // retained.
    const auto wanted = [&](const QString& name) {
        return !customNames.contains(name) && !known.contains(name) && !retained.contains(name)
               && subscriptionGroups.contains(name);
    };
    QList<QString> stack;
    for (const ProxyGroup& group : groups) {
        for (const QString& member : group.proxies.value_or(QList<QString>{})) {
            if (wanted(member)) {
                stack.append(member);
            }
        }
    }
    while (!stack.isEmpty()) {
        const QString name = stack.takeLast();
        // A name can be on the stack more than once, as it is marked only when taken off. The mark
        // also ends circles: if an own group names A, A lists B and B lists A, then A and B are
        // retained once each and the stack runs empty.
        if (retained.contains(name)) {
            continue;
        }
        retained.insert(name);
        const Json& group = *subscriptionGroups.find(name);
        const auto members = group.find("proxies");
        // A group without a member list is still retained; it just leads to no further groups.
        if (members == group.end() || !members->is_array()) {
            continue;
        }
        for (const Json& member : *members) {
            const QString memberName = nameText(member);
            if (!memberName.isEmpty() && wanted(memberName)) {
                stack.append(memberName);
            }
        }
    }

    const auto validMember = [&](const QString& name) {
        return known.contains(name) || customNames.contains(name) || retained.contains(name);
    };
    result.groups.reserve(groups.size());
    for (ProxyGroup group : groups) {
        const qsizetype removed =
            filterNames(group.proxies, validMember)
            + filterNames(group.use, [&](const QString& name) { return providers.contains(name); });
        if (removed > 0) {
            result.changed = true;
            result.dropped += removed;
        }
        const bool noMembers = (!group.proxies || group.proxies->isEmpty()) && (!group.use || group.use->isEmpty());
        // For example, proxies [Gone] with no "use" list loses its one name and becomes [DIRECT],
        // with dropped at 1. A group that was empty from the start is filled too and sets changed,
        // but adds nothing to dropped.
        if (noMembers && !isSet(group.includeAll) && !isSet(group.includeAllProxies)
            && !isSet(group.includeAllProviders)) {
            group.proxies = QList<QString>{enumName(RuleTarget::DIRECT)};
            result.changed = true;
        }
        result.groups.append(std::move(group));
    }

    // The walk goes over the map and not over retained, because a QSet has no fixed order and the
    // entries should follow the configuration. They are added as they stand, without filtering.
    for (const auto& [name, group] : subscriptionGroups) {
        if (retained.contains(name) && !customNames.contains(name)) {
            result.mergedGroupMaps.append(group);
        }
    }
    for (const ProxyGroup& group : result.groups) {
        Json map = toJson(group);
        // These three keys remain in result.groups but are left out of the entries meant for the
        // configuration.
        map.erase("profileId");
        map.erase("id");
        map.erase("order");
        result.mergedGroupMaps.append(std::move(map));
    }
    result.retainedSubscriptionGroups = retained.size();
    result.changed = result.changed || !retained.isEmpty();
    return result;
}

// Each rule ends either as a line or in the count, so the lines and skipped together make up the
// number of rules given.
SanitizedRuleLines sanitizeRuleLines(const QList<Rule>& rules)
{
    SanitizedRuleLines result;
    result.lines.reserve(rules.size());
    for (const Rule& rule : rules) {
        if (rule.isInjectable() && rule.lineKeepsWhole()) {
            result.lines.append(rule.rawValue());
        } else {
            ++result.skipped;
        }
    }
    return result;
}

KORVEL_RECORD_DEFINE(SanitizedProxyGroups)
KORVEL_RECORD_DEFINE(SanitizedRuleLines)

} // namespace korvel::profile
