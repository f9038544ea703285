#pragma once

// Makes a profile's own proxy groups and rules safe to hand to the core. After a subscription is downloaded
// again some names they refer to may be gone, and one unknown name makes the core refuse the whole
// configuration. Pure functions: nothing here changes its inputs or fails on a value of the wrong kind.

#include "base/collections.h"
#include "base/json.h"
#include "base/record.h"
#include "models/rule.h"

#include <QList>
#include <QString>

namespace korvel::profile {

struct SanitizedProxyGroups {
    // A group was changed, or subscription groups were retained.
    bool changed = false;
    // Members removed from "proxies" and "use" lists.
    qint64 dropped = 0;
    // The groups after correction, in their order.
    QList<ProxyGroup> groups;
    // The "proxy-groups" entries to write: retained subscription groups first, then the groups above.
    QList<Json> mergedGroupMaps;
    // Subscription groups kept because the groups above refer to them.
    qint64 retainedSubscriptionGroups = 0;
};
KORVEL_RECORD(SanitizedProxyGroups, KORVEL_FIELD(changed), KORVEL_FIELD(dropped), KORVEL_FIELD(groups),
              KORVEL_FIELD(mergedGroupMaps), KORVEL_FIELD(retainedSubscriptionGroups))

struct SanitizedRuleLines {
    QList<QString> lines;
    qint64 skipped = 0;
};
KORVEL_RECORD(SanitizedRuleLines, KORVEL_FIELD(lines), KORVEL_FIELD(skipped))

// The subscription's groups by trimmed name, in the configuration's order (a later group of a name replaces the
// earlier one in its place). Anything but a list of objects under "proxy-groups" adds nothing.
Map<QString, Json> collectSubscriptionGroupsByName(const Json& rawConfig);
// The keys of "proxy-providers" when it is an object.
Set<QString> collectProxyProviderNamesFromRawConfig(const Json& rawConfig);

// The groups checked against the subscription's configuration: members that name no proxy, no group of the list
// and no subscription group are dropped; subscription groups they name are retained, with the subscription
// groups those name in turn; "use" keeps provider names only; a group left with no member and no include-all
// flag gets "DIRECT".
SanitizedProxyGroups sanitizeCustomProxyGroups(const QList<ProxyGroup>& groups, const Json& rawConfig);

// Every injectable rule as its rule line, in order; the others are counted, with the rules whose line would not
// read back whole (a comma inside the content or the target): the core would read another rule from it.
SanitizedRuleLines sanitizeRuleLines(const QList<Rule>& rules);

} // namespace korvel::profile
