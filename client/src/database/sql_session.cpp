/*
 * Runs SQL on the open database through two caches of prepared statements, one keyed by SQL text
 * and one by a caller's key. A statement is reset and its bindings cleared when it is taken from a
 * cache again, then bound and stepped; Row reads the results by column name. Condition supplies
 * WHERE text together with the values to bind to it.
 */
#include "database/sql_session.h"

#include "base/errors.h"
#include "base/json.h"

#include <cstring>

namespace korvel::database {
namespace {

// Applies to each of the two caches separately.
constexpr qsizetype kStatementCacheLimit = 128;

// Keeps each value's type, so json_each gives integers back as integers: 3 and 5 become [3,5],
// which compare correctly with an INTEGER column.
QString jsonArray(const QList<SqlValue>& values)
{
    Json array = Json::array();
    for (const SqlValue& v : values) {
        if (const auto* i = std::get_if<qint64>(&v)) {
            array.push_back(*i);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            array.push_back(s->toStdString());
        } else {
            array.push_back(nullptr);
        }
    }
    return dumpJson(array);
}

} // namespace

void bindValue(SQLite::Statement& statement, int index, const SqlValue& value)
{
    if (const auto* i = std::get_if<qint64>(&value)) {
        // The cast picks one overload of bind(): where int64_t is long, a plain qint64 (long long)
        // would be ambiguous.
        statement.bind(index, static_cast<int64_t>(*i));
    } else if (const auto* s = std::get_if<QString>(&value)) {
        // The UTF-8 string is a temporary; this overload of bind() makes SQLite copy it.
        statement.bind(index, s->toStdString());
    } else {
        statement.bind(index);
    }
}

Condition Condition::all() { return Condition(QStringLiteral("1"), {}); }

Condition Condition::equals(const QString& column, SqlValue value)
{
    // In SQL "= NULL" is true for no row, so NULL needs IS NULL, which takes no bound value.
    if (std::holds_alternative<std::monostate>(value)) {
        return Condition(quoted(column) + QStringLiteral(" IS NULL"), {});
    }
    return Condition(quoted(column) + QStringLiteral(" = ?"), {std::move(value)});
}

Condition Condition::in(const QString& column, const QList<SqlValue>& values)
{
    return Condition(quoted(column) + QStringLiteral(" IN (SELECT value FROM json_each(?))"), {jsonArray(values)});
}

// A NULL among the values would make NOT IN true for no row at all, so the list should hold real
// values only.
Condition Condition::notIn(const QString& column, const QList<SqlValue>& values)
{
    return Condition(quoted(column) + QStringLiteral(" NOT IN (SELECT value FROM json_each(?))"), {jsonArray(values)});
}

QString quoted(const QString& identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The connection is used by the database thread alone, so SQLite's lock around every call is left out.
SqlSession::SqlSession(const QString& path)
    : _db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX)
{
}

// Two calls with the same text share one statement, and the second resets it, so a caller must be
// done with the first result before asking again.
std::shared_ptr<SqlSession::Prepared> SqlSession::prepared(const QString& sql, const QList<SqlValue>& args)
{
    auto it = _statements.find(sql);
    if (it == _statements.end()) {
        if (_statements.size() >= kStatementCacheLimit) {
            // Drops the whole cache instead of single entries; statements still held through a
            // shared_ptr live on until released.
            _statements.clear();
        }
        it = _statements.insert(sql, std::make_shared<Prepared>(_db, sql.toStdString()));
    } else {
        // The last run's failure was reported then; reset() would throw it again on every later use.
        (*it)->statement.tryReset();
        (*it)->statement.clearBindings();
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        // SQLite counts parameters from 1. Parameters beyond the given args stay NULL, as the
        // bindings were cleared.
        bindValue((*it)->statement, static_cast<int>(i + 1), args[i]);
    }
    return *it;
}

SQLite::Statement& SqlSession::statementFor(const StatementKey& key, const std::function<QString()>& sql)
{
    auto it = _keyed.find(key);
    if (it == _keyed.end()) {
        if (_keyed.size() >= kStatementCacheLimit) {
            _keyed.clear();
        }
        it = _keyed.insert(key, std::make_shared<Prepared>(_db, sql().toStdString()));
    } else {
        // The last run's failure was reported then; reset() would throw it again on every later use.
        (*it)->statement.tryReset();
        (*it)->statement.clearBindings();
    }
    return (*it)->statement;
}

std::shared_ptr<SQLite::Statement> SqlSession::prepare(const QString& sql, const QList<SqlValue>& args)
{
    std::shared_ptr<Prepared> p = prepared(sql, args);
    SQLite::Statement* statement = &p->statement;
    // The returned pointer shares ownership of the whole Prepared, so the statement survives a
    // clearing of the cache while the caller holds it.
    return std::shared_ptr<SQLite::Statement>(std::move(p), statement);
}

int SqlSession::execute(const QString& sql, const QList<SqlValue>& args) { return prepare(sql, args)->exec(); }

bool SqlSession::exists(const QString& sql, const QList<SqlValue>& args)
{
    const auto statement = prepare(sql, args);
    const bool found = statement->executeStep();
    // A statement left on a row keeps the table busy (ALTER TABLE would fail).
    statement->reset();
    return found;
}

int SqlSession::userVersion()
{
    const auto statement = prepare(QStringLiteral("PRAGMA user_version"));
    statement->executeStep();
    const int version = statement->getColumn(0).getInt();
    statement->reset();
    return version;
}

void SqlSession::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the number is ours, never outside text.
    _db.exec("PRAGMA user_version = " + std::to_string(version));
}

bool Row::step()
{
    // Each row is read from the first remembered column again, which lets cell() match names by
    // position.
    _next = 0;
    return _statement.executeStep();
}

// Remembers the name pointer itself, so the name must outlive the Row, as a string literal does.
// The returned reference holds only until the next call, since adding a column can move the
// vector's contents.
const SQLite::Column& Row::cell(const char* column)
{
    // If the first row asked for id, label and url, the second finds them at positions 0, 1 and 2
    // by comparing pointers, without a string comparison.
    if (_next < _asked.size() && _asked[_next].name == column) {
        return _asked[_next++].column;
    }
    // A reader that asks in another order, or with another text for the name: still right, only slower.
    for (const Asked& asked : _asked) {
        if (std::strcmp(asked.name, column) == 0) {
            return asked.column;
        }
    }
    _asked.push_back(Asked{column, _statement.getColumn(lookUp(column))});
    _next = _asked.size();
    return _asked.back().column;
}

// Case-sensitive; of two result columns with the same name, the first is taken.
int Row::lookUp(const char* column) const
{
    for (int i = 0; i < _statement.getColumnCount(); ++i) {
        if (std::strcmp(_statement.getColumnName(i), column) == 0) {
            return i;
        }
    }
    throw StateError(QStringLiteral("The query has no column \"%1\"").arg(QString::fromUtf8(column)));
}

std::optional<qint64> Row::integerOrNull(const char* column)
{
    const SQLite::Column& c = cell(column);
    if (c.isNull()) {
        return std::nullopt;
    }
    return c.getInt64();
}

// NULL reads as an empty text here; textOrNull() tells the two apart.
QString Row::text(const char* column)
{
    const SQLite::Column& c = cell(column);
    // getText before getBytes: the byte count is that of the UTF-8 form getText made.
    const char* utf8 = c.getText();
    return QString::fromUtf8(utf8, c.getBytes());
}

std::optional<QString> Row::textOrNull(const char* column)
{
    const SQLite::Column& c = cell(column);
    if (c.isNull()) {
        return std::nullopt;
    }
    const char* utf8 = c.getText();
    return QString::fromUtf8(utf8, c.getBytes());
}

} // namespace korvel::database
