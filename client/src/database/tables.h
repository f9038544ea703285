#pragma once

// The table objects: a table of the schema on the connection, with the writes every table shares (upsert one row,
// delete by condition, replace a set of rows inside a batch).

#include "database/companion.h"
#include "database/connection.h"
#include "database/schema.h"

#include <QCoroTask>

namespace korvel::database {

class Table {
public:
    Table(const TableInfo& info, Connection& connection) : _info(info), _connection(connection) {}

    const TableInfo& info() const { return _info; }

    // Upserts one row; the connection's last inserted row id.
    QCoro::Task<qint64> put(Companion companion) const;
    // Deletes the rows that meet the condition (and the rows that reference them); the number deleted.
    QCoro::Task<int> remove(Condition condition) const;
    // Adds to the batch the upsert of every companion in order, and the deletion of the rows that meet the
    // condition: before the upserts with preDelete, after them otherwise.
    void setAll(Batch& batch, QList<Companion> companions, Condition condition, bool preDelete = false) const;
    // Adds to the batch the upsert of every companion in order.
    void putAll(Batch& batch, QList<Companion> companions) const;

private:
    const TableInfo& _info;
    Connection& _connection;
};

#define KORVEL_DATABASE_TABLE(Name, info)                                                                              \
    class Name : public Table {                                                                                        \
    public:                                                                                                            \
        explicit Name(Connection& connection) : Table(info(), connection) {}                                           \
    };

KORVEL_DATABASE_TABLE(ProfilesTable, schema::profiles)
KORVEL_DATABASE_TABLE(ScriptsTable, schema::scripts)
KORVEL_DATABASE_TABLE(RulesTable, schema::rules)
KORVEL_DATABASE_TABLE(ProfileRuleLinksTable, schema::profileRuleLinks)
KORVEL_DATABASE_TABLE(ProxyGroupsTable, schema::proxyGroups)
KORVEL_DATABASE_TABLE(IconRecordsTable, schema::iconRecords)

#undef KORVEL_DATABASE_TABLE

} // namespace korvel::database
