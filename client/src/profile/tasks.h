#pragma once

// Work that would stall the event loop runs as a task on a worker thread: the caller hands over plain values, the
// task works on its own copies, and its result (or exception) comes back to the awaiting coroutine. Beside the
// tasks stand the pure steps they use, callable on their own.

#include "base/json.h"
#include "util/app_path.h"
#include "models/app_state.h"
#include "models/core_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvel::profile {

// Yaml::encode of the value.
QCoro::Task<QString> encodeYamlTask(Json value);

// The core's groups as Group records, members sorted as the proxies view asks.
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state);
// The body of toGroupsTask: the entries of `all` whose type is a group type, each with its member names replaced
// by the members' own entries (unknown names left out), read as Group and sorted by computeSort.
QList<Group> computeGroups(const ComputeGroupsState& state);

// Every group with its members in the order of sortType: as listed, by name (character codes), or by the delay
// of the proxy each member leads to under the group's test URL (else defaultTestUrl).
QList<Group> computeSort(const QString& defaultTestUrl, const DelayMap& delayMap, const QList<Group>& groups,
                         const Map<QString, QString>& selectedMap, ProxiesSortType sortType);

// Follows a name through the groups' current choices to the proxy really used, carrying the test URL of the last
// group passed. Stops at an empty name, a name that is no group, a group without a choice, or a name already
// passed (groups that choose each other).
SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const Map<QString, QString>& selectedMap);
// The delay of the proxy that proxyName leads to, under the resolved group's test URL when set (else testUrl);
// 0 when unknown.
DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups, const QString& proxyName,
                                  const Map<QString, QString>& selectedMap, const QString& testUrl);

// The files of the profiles, providers and scripts folders that belong to no given id (or whose name is no
// number). The caller deletes them.
QCoro::Task<QStringList> shakingProfileTask(Set<qint64> profileIds, Set<qint64> scriptIds, AppPath paths);

// The export text: each entry's string form with its payload masked, one per line, no final line feed.
QCoro::Task<QString> encodeLogsTask(QList<Log> logs);
QString encodeLogs(const QList<Log>& logs);

// A map with text keys, nested maps and lists included; anything but a map gives an empty map. JSON keys are
// text already, so a map comes back as it is.
Json normalizeStringKeyMap(const Json& value);

} // namespace korvel::profile
