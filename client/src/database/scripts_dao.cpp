/*
 * Reads script rows through one shared SELECT that get() and all() complete, and replaces the
 * whole table as part of a caller's batch.
 */
#include "database/scripts_dao.h"

#include "database/rows.h"

namespace korvel::database {

ScriptsDao::ScriptsDao(Connection& connection, const ScriptsTable& scripts) : _connection(connection), _scripts(scripts)
{
}

// The where text is appended as it stands, so it must start with a space and name columns through
// the alias "s".
Query<Script> ScriptsDao::select(const QString& where, QList<SqlValue> args) const
{
    const TableInfo& t = _scripts.info();
    return Query<Script>(_connection, {t.name()},
                         QStringLiteral("SELECT %1 FROM \"scripts\" AS \"s\"").arg(selectList(t, QStringLiteral("s")))
                             + where,
                         std::move(args), [](Row& row) { return toScript(RawScript::read(row)); });
}

Query<Script> ScriptsDao::get(qint64 id) const { return select(QStringLiteral(" WHERE \"s\".\"id\" = ?"), {id}); }

Query<Script> ScriptsDao::all() const { return select(QString(), {}); }

void ScriptsDao::setAllWithBatch(Batch& batch, const QList<Script>& scripts) const
{
    QList<Companion> companions;
    QList<SqlValue> ids;
    for (const Script& s : scripts) {
        companions.append(toCompanion(s));
        ids.append(s.id);
    }
    // Upserts run first, then rows with other ids go: with 1, 2, 3 stored and 2, 4 given, 1 and 3
    // are deleted. An empty list empties the table.
    _scripts.setAll(batch, std::move(companions), Condition::notIn(QStringLiteral("id"), ids));
}

} // namespace korvel::database
