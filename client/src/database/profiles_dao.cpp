/*
 * Turns profile reads into a Query and profile writes into additions to a Batch. setAll runs its
 * batch alone, while the WithBatch methods let a caller combine the writes with others in one
 * transaction.
 */
#include "database/profiles_dao.h"

#include "database/rows.h"

namespace korvel::database {

ProfilesDao::ProfilesDao(Connection& connection, const ProfilesTable& profiles)
    : _connection(connection), _profiles(profiles)
{
}

Query<Profile> ProfilesDao::all() const
{
    const TableInfo& t = _profiles.info();
    // SQLite sorts NULL first, so the IS NULL term (0 or 1) comes ahead to move rows without a
    // position to the end.
    return Query<Profile>(_connection, {t.name()},
                          QStringLiteral("SELECT %1 FROM \"profiles\" AS \"p\" "
                                         "ORDER BY \"p\".\"order\" IS NULL, \"p\".\"order\" ASC, \"p\".\"id\" ASC")
                              .arg(selectList(t, QStringLiteral("p"))),
                          {}, [](Row& row) { return toProfile(RawProfile::read(row)); });
}

QCoro::Task<> ProfilesDao::setAll(QList<Profile> profiles) const
{
    Batch batch;
    setAllWithBatch(batch, profiles);
    return _connection.runBatch(std::move(batch));
}

void ProfilesDao::setAllWithBatch(Batch& batch, const QList<Profile>& profiles) const
{
    QList<Companion> companions;
    QList<SqlValue> ids;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        companions.append(toCompanion(profiles[i], i));
        ids.append(profiles[i].id);
    }
    // The condition selects the rows to remove: with ids 5 and 7 given, a stored 6 goes, while 5
    // and 7 keep their links and groups.
    _profiles.setAll(batch, std::move(companions), Condition::notIn(QStringLiteral("id"), ids));
}

void ProfilesDao::putAllWithBatch(Batch& batch, const QList<ProfilesCompanion>& companions) const
{
    _profiles.putAll(batch, QList<Companion>(companions.begin(), companions.end()));
}

} // namespace korvel::database
