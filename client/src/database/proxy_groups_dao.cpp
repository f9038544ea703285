/*
 * Reads a profile's groups in key order and replaces them through a caller's batch, where fresh
 * order keys turn the list order into the stored order.
 */
#include "database/proxy_groups_dao.h"

#include "util/indexing.h"
#include "database/rows.h"

namespace korvel::database {

ProxyGroupsDao::ProxyGroupsDao(Connection& connection, const ProxyGroupsTable& proxyGroups)
    : _connection(connection), _proxyGroups(proxyGroups)
{
}

Query<ProxyGroup> ProxyGroupsDao::query(qint64 profileId) const
{
    const TableInfo& t = _proxyGroups.info();
    // The IS NULL term sorts first, since SQLite would otherwise put groups without a key at the
    // front.
    return Query<ProxyGroup>(_connection, {t.name()},
                             QStringLiteral("SELECT %1 FROM \"proxy_groups\" AS \"g\" WHERE \"g\".\"profile_id\" = ? "
                                            "ORDER BY \"g\".\"order\" IS NULL, \"g\".\"order\" ASC")
                                 .arg(selectList(t, QStringLiteral("g"))),
                             {profileId}, [](Row& row) { return toProxyGroup(RawProxyGroup::read(row)); });
}

void ProxyGroupsDao::setAllWithBatch(std::optional<qint64> profileId, Batch& batch,
                                     const QList<ProxyGroup>& groups) const
{
    // One key per group, matched by index below, so keys from earlier saves are not carried over.
    const QStringList keys = Indexing::generateNKeysBetween(static_cast<int>(groups.size()));
    QList<Companion> rows;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        rows.append(toCompanion(groups[i], profileId, keys[i]));
    }
    // The condition limits what is replaced: with profile 7 given, the groups of other profiles
    // stay.
    _proxyGroups.setAll(batch, std::move(rows),
                        profileId ? Condition::equals(QStringLiteral("profile_id"), *profileId) : Condition::all(),
                        true);
}

} // namespace korvel::database
