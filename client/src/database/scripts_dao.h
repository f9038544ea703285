#pragma once

// The records of the override scripts (their texts live in files of their own).

#include "database/connection.h"
#include "database/tables.h"
#include "models/profile.h"

namespace korvel::database {

class ScriptsDao {
public:
    ScriptsDao(Connection& connection, const ScriptsTable& scripts);

    // Read as one-or-none.
    Query<Script> get(qint64 id) const;
    // In no particular order.
    Query<Script> all() const;
    // The table holds exactly the given scripts afterwards.
    void setAllWithBatch(Batch& batch, const QList<Script>& scripts) const;

private:
    Query<Script> select(const QString& where, QList<SqlValue> args) const;

    Connection& _connection;
    const ScriptsTable& _scripts;
};

} // namespace korvel::database
