#pragma once

// The database thread's side of the connection: the open SQLite file, statements prepared once and reused, and
// the plain values they bind. Everything here runs on the database thread only; every value reaches SQLite as a
// bound parameter, and SQL text is only ever made from the schema's own table and column names.

#include <QHash>
#include <QList>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace korvel::database {

// A column value as SQLite stores it: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, qint64, QString>;

inline SqlValue sqlNull() { return std::monostate{}; }

// A WHERE condition with its bound values; made only by the factories below.
class Condition {
public:
    // Every row.
    static Condition all();
    static Condition equals(const QString& column, SqlValue value);
    // The column is among the values (none: no row) / not among them (none: every row with a value). The list is
    // bound as one JSON array, so the statement text does not grow with it.
    static Condition in(const QString& column, const QList<SqlValue>& values);
    static Condition notIn(const QString& column, const QList<SqlValue>& values);

    const QString& sql() const { return _sql; }
    const QList<SqlValue>& args() const { return _args; }

private:
    Condition(QString sql, QList<SqlValue> args) : _sql(std::move(sql)), _args(std::move(args)) {}

    QString _sql;
    QList<SqlValue> _args;
};

// "name" with embedded quotes doubled; for the schema's own identifiers.
QString quoted(const QString& identifier);

class SqlSession {
public:
    explicit SqlSession(const QString& path);

    SQLite::Database& db() { return _db; }

    // The statement for the text, prepared on first use and reset with its bindings cleared on every later one,
    // then bound to args.
    std::shared_ptr<SQLite::Statement> prepare(const QString& sql, const QList<SqlValue>& args = {});
    // Runs a statement that returns no rows; the number of rows it changed.
    int execute(const QString& sql, const QList<SqlValue>& args = {});
    // Runs a query and maps every row.
    template <class T>
    QList<T> select(const QString& sql, const QList<SqlValue>& args, const std::function<T(SQLite::Statement&)>& read)
    {
        const auto statement = prepare(sql, args);
        QList<T> rows;
        try {
            while (statement->executeStep()) {
                rows.append(read(*statement));
            }
        } catch (...) {
            statement->reset();
            throw;
        }
        return rows;
    }
    // True when the query gives at least one row.
    bool exists(const QString& sql, const QList<SqlValue>& args = {});

    qint64 lastInsertRowId() const { return _db.getLastInsertRowid(); }
    int userVersion();
    // Sets SQLite's user version; part of the surrounding transaction.
    void setUserVersion(int version);

private:
    SQLite::Database _db;
    // Bounded: texts are few, but the cache must not grow with a caller that makes many.
    QHash<QString, std::shared_ptr<SQLite::Statement>> _statements;
};

// Column readers for a row of a statement.
std::optional<QString> textOrNull(SQLite::Statement& row, int column);
QString text(SQLite::Statement& row, int column);
std::optional<qint64> integerOrNull(SQLite::Statement& row, int column);
qint64 integer(SQLite::Statement& row, int column);

} // namespace korvel::database
