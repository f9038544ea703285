/*
 * Collects the values of one table row, one slot per column, and writes them as an
 * insert-or-update; also deletes rows together with those that refer to them. upsert checks the
 * required columns, gets a statement for the table and its set of given columns, then binds the
 * given values. Slots, mask bits, column names and bound values all follow the table's column
 * order, and a change to one of these orders alone would put values into the wrong columns.
 */
#include "database/companion.h"

#include "base/assert.h"
#include "base/errors.h"

#include <algorithm>

namespace korvel::database {

// Each slot starts absent. The table is kept by pointer, so it must outlive the companion.
Companion::Companion(const TableInfo& table) : _table(&table), _values(table.columns().size()) {}

Companion& Companion::set(const QString& column, SqlValue value)
{
    const int i = _table->columnIndex(column);
    KORVEL_ASSERT(i >= 0, return *this);
    _values[i] = std::move(value);
    return *this;
}

std::optional<SqlValue> Companion::value(const QString& column) const
{
    const int i = _table->columnIndex(column);
    return i < 0 ? std::nullopt : _values[i];
}

QStringList Companion::missingRequired() const
{
    QStringList out;
    for (qsizetype i = 0; i < _values.size(); ++i) {
        if (!_values[i] && _table->columns()[i].required) {
            out.append(_table->columns()[i].name);
        }
    }
    return out;
}

QStringList Companion::givenColumns() const
{
    QStringList out;
    for (qsizetype i = 0; i < _values.size(); ++i) {
        if (_values[i]) {
            out.append(_table->columns()[i].name);
        }
    }
    return out;
}

QList<SqlValue> Companion::givenValues() const
{
    // Sized first and assigned: GCC 12 at -O3 takes QList's append of a variant for a read of uninitialised memory.
    QList<SqlValue> out(std::count_if(_values.cbegin(), _values.cend(), [](const auto& v) { return v.has_value(); }));
    qsizetype i = 0;
    for (const auto& v : _values) {
        if (v) {
            out[i++] = *v;
        }
    }
    return out;
}

namespace {

QString upsertStatement(const TableInfo& table, const QStringList& columns)
{
    QStringList names;
    QStringList marks;
    QStringList updates;
    for (const QString& c : columns) {
        names.append(quoted(c));
        marks.append(QStringLiteral("?"));
        // excluded is the row the insert proposed. The key is in this list too, set to the value
        // it already has, so SET is not empty when the key is the only column given.
        updates.append(quoted(c) + QStringLiteral(" = excluded.") + quoted(c));
    }
    // DO UPDATE, not REPLACE: a replaced row would be deleted first and take its dependent rows with it.
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(table.name()), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Without the key among the columns this stays a plain insert. A clash on another unique
    // column is not covered by the clause and still fails.
    if (columns.contains(table.primaryKey())) {
        sql += QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                   .arg(quoted(table.primaryKey()), updates.join(QStringLiteral(", ")));
    }
    return sql;
}

} // namespace

qint64 upsert(SqlSession& session, const Companion& companion)
{
    const TableInfo& table = companion.table();
    const QList<std::optional<SqlValue>>& values = companion.values();
    // The mask below has one bit per column, and shifting a 64-bit value by 64 or more is
    // undefined.
    KORVEL_ASSERT(values.size() <= 64, throw StateError(QStringLiteral("Too many columns in %1").arg(table.name())));
    quint64 given = 0;
    bool complete = true;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i]) {
            // Columns 0 and 2 given make the mask 5, binary 101.
            given |= quint64(1) << i;
        } else if (table.columns()[i].required) {
            complete = false;
        }
    }
    if (!complete) {
        throw ArgumentError(QStringLiteral("Insert into %1 lacks the required column(s) %2")
                                .arg(table.name(), companion.missingRequired().join(QStringLiteral(", "))));
    }
    // Batches write thousands of rows of one shape: the statement is made and prepared once per table and column
    // set, and each row only binds its values.
    SQLite::Statement& statement = session.statementFor(
        {&table, given}, [&table, &companion] { return upsertStatement(table, companion.givenColumns()); });
    // SQLite numbers placeholders from 1, and absent columns take no number: with columns 0 and 2
    // given, they bind as 1 and 2.
    int index = 0;
    for (const std::optional<SqlValue>& value : values) {
        if (value) {
            bindValue(statement, ++index, *value);
        }
    }
    statement.exec();
    // When the row was updated SQLite inserted nothing, so this is then not necessarily the id of
    // that row.
    return session.lastInsertRowId();
}

int deleteWhere(SqlSession& session, const TableInfo& table, const Condition& condition)
{
    // Dependents go first: the subquery finds them through the rows about to be deleted, and would
    // match nothing once those are gone. The statements are separate, so all-or-nothing needs a
    // transaction around the call.
    for (const auto& [dependent, column] : schema::dependents(table)) {
        session.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4 WHERE %5)")
                            .arg(quoted(dependent->name()), quoted(column), quoted(table.primaryKey()),
                                 quoted(table.name()), condition.sql()),
                        condition.args());
    }
    return session.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(table.name()), condition.sql()),
                           condition.args());
}

// Walks the same dependents as deleteWhere, so that watches on those tables hear of the delete; a
// table listed for two columns is named once.
QStringList deleteTouches(const TableInfo& table)
{
    QStringList out{table.name()};
    for (const auto& dependent : schema::dependents(table)) {
        if (!out.contains(dependent.first->name())) {
            out.append(dependent.first->name());
        }
    }
    return out;
}

} // namespace korvel::database
