/*
 * Gathers the writes of a restore into one batch: the DAOs append to it in turn, and the
 * connection runs it as a single transaction in that order.
 */
#include "database/database.h"

#include "database/rows.h"

namespace korvel::database {

Database::Database(QString path, SanitizedFlag sanitizedFlag) : _connection(std::move(path), std::move(sanitizedFlag))
{
}

QCoro::Task<> Database::restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                                QList<ProfileRuleLink> links, QList<ProxyGroup> proxyGroups)
{
    if (profiles.isEmpty() && scripts.isEmpty() && rules.isEmpty() && links.isEmpty()) {
        return _connection.runBatch(Batch());
    }
    QList<ProfilesCompanion> profileRows;
    for (const Profile& p : profiles) {
        profileRows.append(toCompanion(p));
    }
    Batch batch;
    _profilesDao.putAllWithBatch(batch, profileRows);
    _scriptsDao.setAllWithBatch(batch, scripts);
    _rulesDao.restoreWithBatch(batch, rules, links);
    // Without a profile id the groups of every profile are replaced, so an empty list clears them
    // all.
    _proxyGroupsDao.setAllWithBatch(std::nullopt, batch, proxyGroups);
    return _connection.runBatch(std::move(batch));
}

} // namespace korvel::database
