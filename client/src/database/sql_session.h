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
#include <utility>
#include <variant>
#include <vector>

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

// Binds one value at a statement's parameter (counted from 1).
void bindValue(SQLite::Statement& statement, int index, const SqlValue& value);

// "name" with embedded quotes doubled; for the schema's own identifiers.
QString quoted(const QString& identifier);

// The current row of a query, read by result column name (the select list's AS name). Names are looked up
// among the statement's columns once; later rows that ask for the same columns in the same order find each
// position by the name's address alone. Asking for a column the result lacks throws StateError.
class Row {
public:
    explicit Row(SQLite::Statement& statement) : _statement(statement) {}

    // Moves to the next row; false after the last.
    bool step();

    qint64 integer(const char* column) { return cell(column).getInt64(); }
    std::optional<qint64> integerOrNull(const char* column);
    QString text(const char* column);
    std::optional<QString> textOrNull(const char* column);

private:
    struct Asked {
        const char* name;
        // Reads the statement's current row.
        SQLite::Column column;
    };

    const SQLite::Column& cell(const char* column);
    int lookUp(const char* column) const;

    SQLite::Statement& _statement;
    // The columns asked for, in the order the reader asks for them.
    std::vector<Asked> _asked;
    size_t _next = 0;
};

class SqlSession {
public:
    explicit SqlSession(const QString& path);

    SQLite::Database& db() { return _db; }

    // The statement for the text, prepared on first use and reset with its bindings cleared on every later one,
    // then bound to args.
    std::shared_ptr<SQLite::Statement> prepare(const QString& sql, const QList<SqlValue>& args = {});
    // A statement kept under the caller's key rather than its text, reset with its bindings cleared: a run of many
    // rows neither remakes nor hashes the text. sql() gives the text the first time; a key always stands for one
    // text. Valid until the next call into the session.
    using StatementKey = std::pair<const void*, quint64>;
    SQLite::Statement& statementFor(const StatementKey& key, const std::function<QString()>& sql);
    // Runs a statement that returns no rows; the number of rows it changed.
    int execute(const QString& sql, const QList<SqlValue>& args = {});
    // Runs a query and maps every row.
    template <class T>
    QList<T> select(const QString& sql, const QList<SqlValue>& args, const std::function<T(Row&)>& read)
    {
        const auto p = prepared(sql, args);
        Row row(p->statement);
        QList<T> rows;
        // Sized once from the last run: a large list grown step by step leaves its freed smaller copies to this
        // thread's heap, which hands the pages back, so every later run faulted them all in again.
        rows.reserve(p->lastRowCount);
        try {
            while (row.step()) {
                rows.append(read(row));
            }
        } catch (...) {
            p->statement.reset();
            throw;
        }
        p->lastRowCount = rows.size();
        // Same text, other arguments: a far smaller result does not keep the larger one's room.
        if (rows.size() < rows.capacity() / 2) {
            rows.squeeze();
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
    // A kept statement and the number of rows its last run as a query gave.
    struct Prepared {
        Prepared(SQLite::Database& db, const std::string& sql) : statement(db, sql) {}

        SQLite::Statement statement;
        qsizetype lastRowCount = 0;
    };

    std::shared_ptr<Prepared> prepared(const QString& sql, const QList<SqlValue>& args);

    SQLite::Database _db;
    // Bounded: texts are few, but the cache must not grow with a caller that makes many.
    QHash<QString, std::shared_ptr<Prepared>> _statements;
    QHash<StatementKey, std::shared_ptr<Prepared>> _keyed;
};

} // namespace korvel::database
