#pragma once

// The client's SQLite database (database.sqlite in the home directory): profiles, script records, rules with
// their links, proxy groups and icon records in schema version 3. The file opens at the first statement on one
// background connection; see Connection for the threading and watching rules.
//
// One instance per process, owned by the composition root, which hands it the preference store's flag accessors.

#include "database/connection.h"
#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/rules_dao.h"
#include "database/schema.h"
#include "database/scripts_dao.h"
#include "database/tables.h"

namespace korvel::database {

class Database {
public:
    static constexpr int schemaVersion = kSchemaVersion;

    // path: AppPath's databasePath. Nothing touches the file before the first statement.
    Database(QString path, SanitizedFlag sanitizedFlag);

    Connection& connection() { return _connection; }

    const ProfilesTable& profiles() const { return _profiles; }
    const ScriptsTable& scripts() const { return _scripts; }
    const RulesTable& rules() const { return _rules; }
    const ProfileRuleLinksTable& profileRuleLinks() const { return _profileRuleLinks; }
    const ProxyGroupsTable& proxyGroups() const { return _proxyGroups; }
    const IconRecordsTable& iconRecords() const { return _iconRecords; }

    const ProfilesDao& profilesDao() const { return _profilesDao; }
    const ScriptsDao& scriptsDao() const { return _scriptsDao; }
    const RulesDao& rulesDao() const { return _rulesDao; }
    const ProxyGroupsDao& proxyGroupsDao() const { return _proxyGroupsDao; }

    // Runs the batch's writes as one transaction.
    QCoro::Task<> batch(Batch batch) { return _connection.runBatch(std::move(batch)); }

    // Writes what a conversion of the previous storage format brought over, in one transaction: profiles are
    // upserted (none deleted); script records, rules, links and proxy groups become exactly the given ones. With
    // no profiles, scripts, rules or links nothing is written, whatever the groups hold.
    QCoro::Task<> restore(QList<Profile> profiles, QList<Script> scripts, QList<Rule> rules,
                          QList<ProfileRuleLink> links, QList<ProxyGroup> proxyGroups);

    // Closes the file after the statements issued so far; the object is not opened again.
    QCoro::Task<> close() { return _connection.close(); }
    // For tests: ends when everything issued so far, and every watched query it touched, has finished.
    QCoro::Task<> settle() { return _connection.settle(); }

private:
    Connection _connection;
    ProfilesTable _profiles{_connection};
    ScriptsTable _scripts{_connection};
    RulesTable _rules{_connection};
    ProfileRuleLinksTable _profileRuleLinks{_connection};
    ProxyGroupsTable _proxyGroups{_connection};
    IconRecordsTable _iconRecords{_connection};
    ProfilesDao _profilesDao{_connection, _profiles};
    ScriptsDao _scriptsDao{_connection, _scripts};
    RulesDao _rulesDao{_connection, _rules, _profileRuleLinks};
    ProxyGroupsDao _proxyGroupsDao{_connection, _proxyGroups};
};

} // namespace korvel::database
