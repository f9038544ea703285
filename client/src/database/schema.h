#pragma once

// The stored schema, version 3: six tables and four indexes, described once. The creation statements, the
// upserts and the deletes are all made from these descriptions.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvel::database {

inline constexpr int kSchemaVersion = 3;

struct Column {
    QString name = {};
    QString type = {}; // INTEGER or TEXT
    bool nullable = false;
    // An insert must give the column.
    bool required = false;
    std::optional<QString> defaultValue = std::nullopt;
    QString constraint = {};
    // The table whose primary key the column references with ON DELETE CASCADE.
    QString references = {};
};

class TableInfo {
public:
    TableInfo(QString name, QString primaryKey, QList<Column> columns);

    const QString& name() const { return _name; }
    const QString& primaryKey() const { return _primaryKey; }
    const QList<Column>& columns() const { return _columns; }
    int columnIndex(const QString& column) const;
    // "CREATE TABLE IF NOT EXISTS "name" (...);"
    QString createStatement() const;

private:
    QString _name;
    QString _primaryKey;
    QList<Column> _columns;
};

struct IndexInfo {
    QString name;
    // Issued as it stands, without IF NOT EXISTS.
    QString statement;
};

namespace schema {

const TableInfo& profiles();
const TableInfo& scripts();
const TableInfo& rules();
const TableInfo& profileRuleLinks();
const TableInfo& proxyGroups();
const TableInfo& iconRecords();

// In creation order.
const QList<const TableInfo*>& tables();
const IndexInfo& idxRuleTarget();
const IndexInfo& idxProfileSceneOrder();
const IndexInfo& idxProfileNameOrder();
const IndexInfo& lastAccessedUrl();
const QList<const IndexInfo*>& indexes();

// The (table, column) pairs whose rows go with a deleted row of the table, as the schema's ON DELETE CASCADE
// declares.
QList<std::pair<const TableInfo*, QString>> dependents(const TableInfo& table);

} // namespace schema
} // namespace korvel::database
