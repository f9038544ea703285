#pragma once

// Profiles as the rest of the client reads and writes them. The list is ordered by its integer position, rows
// without one last, then by id; storing the whole list renumbers the positions 0, 1, 2, ...

#include "database/connection.h"
#include "database/tables.h"
#include "models/profile.h"

namespace korvel::database {

class ProfilesDao {
public:
    ProfilesDao(Connection& connection, const ProfilesTable& profiles);

    Query<Profile> all() const;
    // Stores exactly the given profiles, numbered by their place in the list, as one transaction. A profile that
    // leaves the table takes its rule links and proxy groups with it.
    QCoro::Task<> setAll(QList<Profile> profiles) const;
    void setAllWithBatch(Batch& batch, const QList<Profile>& profiles) const;
    // Upserts only; nothing is deleted.
    void putAllWithBatch(Batch& batch, const QList<ProfilesCompanion>& companions) const;

private:
    Connection& _connection;
    const ProfilesTable& _profiles;
};

} // namespace korvel::database
