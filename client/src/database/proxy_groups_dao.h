#pragma once

// The user's own proxy groups of a profile, ordered by their order keys.

#include "database/connection.h"
#include "database/tables.h"
#include "models/rule.h"

namespace korvel::database {

class ProxyGroupsDao {
public:
    ProxyGroupsDao(Connection& connection, const ProxyGroupsTable& proxyGroups);

    // The profile's groups by order key, groups without key last.
    Query<ProxyGroup> query(qint64 profileId) const;
    // Replaces the groups of the profile (of every profile without one) by the given ones, keyed "a0", "a1", ...
    // in list order; a group keeps its own profile id when it has one.
    void setAllWithBatch(std::optional<qint64> profileId, Batch& batch, const QList<ProxyGroup>& groups) const;

private:
    Connection& _connection;
    const ProxyGroupsTable& _proxyGroups;
};

} // namespace korvel::database
