#pragma once

// Rows to write: a companion carries, per column of its table, a value that is either given or absent; a write
// sends exactly the given columns. upsert and deleteWhere are the two writes every table shares; they run on the
// database thread.

#include "database/schema.h"
#include "database/sql_session.h"

#include <QList>

#include <optional>

namespace korvel::database {

class Companion {
public:
    explicit Companion(const TableInfo& table);

    const TableInfo& table() const { return *_table; }
    // Gives the column (which must belong to the table).
    Companion& set(const QString& column, SqlValue value);
    // The given value of the column, or none when it is absent.
    std::optional<SqlValue> value(const QString& column) const;
    // The required columns that are absent.
    QStringList missingRequired() const;

    // The given columns, in column order.
    QStringList givenColumns() const;
    QList<SqlValue> givenValues() const;
    // Per column of the table, in column order: the value, or none when absent.
    const QList<std::optional<SqlValue>>& values() const { return _values; }

private:
    const TableInfo* _table;
    QList<std::optional<SqlValue>> _values;
};

#define KORVEL_DATABASE_COMPANION(Name, info)                                                                          \
    class Name : public Companion {                                                                                    \
    public:                                                                                                            \
        Name() : Companion(info()) {}                                                                                  \
    };

KORVEL_DATABASE_COMPANION(ProfilesCompanion, schema::profiles)
KORVEL_DATABASE_COMPANION(ScriptsCompanion, schema::scripts)
KORVEL_DATABASE_COMPANION(RulesCompanion, schema::rules)
KORVEL_DATABASE_COMPANION(ProfileRuleLinksCompanion, schema::profileRuleLinks)
KORVEL_DATABASE_COMPANION(ProxyGroupsCompanion, schema::proxyGroups)

#undef KORVEL_DATABASE_COMPANION

// Inserts the companion's row or, when a row with its primary key exists, updates that row's given columns; gives
// the connection's last inserted row id. Throws ArgumentError, before SQLite sees it, when a required column is
// absent.
qint64 upsert(SqlSession& session, const Companion& companion);

// Deletes the rows that meet the condition, together with the rows that reference them (the schema's ON DELETE
// CASCADE, kept whatever SQLite's foreign-key setting is); gives the number of rows deleted from the table itself.
int deleteWhere(SqlSession& session, const TableInfo& table, const Condition& condition);

// The tables a deleteWhere on the table changes.
QStringList deleteTouches(const TableInfo& table);

} // namespace korvel::database
