#pragma once

// The delay-test routines of the proxies views: one proxy's test through the core, a list's tests in chunks with a
// bounded number in flight, and the choices of which group and members are worth testing. The node sheet and the
// subscription loader call them too.

#include "models/core_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::home {

// At most this many core delay calls are in flight at once.
inline constexpr int kDelayTestChunkSize = 50;

// DIRECT, REJECT, REJECT-DROP, PASS and COMPATIBLE, whatever their case.
bool isBuiltinUntestableProxy(const Proxy& proxy);
// The member is itself a group (its type text is exactly a group type's name).
bool isGroupProxy(const Proxy& proxy);
// The members worth testing, in the given order.
QList<Proxy> selectableDelayTestProxies(const QList<Proxy>& proxies);
// The group named currentGroupName, else the first; none for no groups.
std::optional<Group> preferredDelayTestGroup(const std::optional<QString>& currentGroupName,
                                             const QList<Group>& groups);
// The groups as the core reports them.
QList<Group> getGroups(state::Container& container);

// Tests the proxy the name leads to under its effective test URL: the pending mark, then the result (-1 for a
// failure, which is logged and never thrown).
QCoro::Task<> proxyDelayTest(actions::Actions& actions, Proxy proxy, std::optional<QString> testUrl);
// Tests every proxy, kDelayTestChunkSize at a time, each chunk waiting for its slowest, then raises the sort
// counter once.
QCoro::Task<> delayTest(actions::Actions& actions, QList<Proxy> proxies, std::optional<QString> testUrl);
// The subscription loader's test after a load: the selectable members of the current profile's current group (else
// the first group; the groups are fetched once when none are known yet) under the group's test URL. True when a test
// ran.
QCoro::Task<bool> autoDelayTest(actions::Actions& actions);

} // namespace korvel::home
