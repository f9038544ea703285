#pragma once

// The node sheet's latency test of one group. The proxies views below the home screen have their own, richer
// routine; the dashboard cannot reach it (it sits below the home screen), so it tests the same way through the
// core: every testable member under the group's test URL, a bounded number at a time, failures stored as -1.

#include "models/core_records.h"

#include <QCoroTask>
#include <QList>

namespace korvel::actions {
class Actions;
}

namespace korvel::dashboard {

inline constexpr int kNodeDelayChunk = 50;

// Members that are neither groups nor the core's built-in outbounds.
QList<Proxy> testableMembers(const Group& group);
QCoro::Task<> testGroupDelays(actions::Actions& actions, Group group);

} // namespace korvel::dashboard
