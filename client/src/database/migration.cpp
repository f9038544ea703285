/*
 * Takes an opened file from the version number it stores to kSchemaVersion. migrate reads that
 * number once and picks the steps from it: 0 builds the whole schema and returns, 1 goes through
 * both conversions, 2 through the second alone. The conversions share sanitizeLegacyRuleData,
 * which looks at the tables and columns present before it touches them and so can run both before
 * and after migrateRules. Work and version number are committed together, so an interrupted file
 * resumes at the step that failed.
 */
#include "database/migration.h"

#include "base/errors.h"
#include "database/rows.h"
#include "database/rule_storage.h"
#include "database/rules_dao.h"
#include "database/schema.h"

#include <SQLiteCpp/Transaction.h>

namespace korvel::database {
namespace {

// When fn throws, commit is never reached and the destructor of the transaction rolls back
// everything fn did.
template <class Fn>
void inTransaction(SqlSession& session, Fn fn)
{
    SQLite::Transaction transaction(session.db());
    fn();
    transaction.commit();
}

// Tables come first because SQLite creates an index only on a table that exists.
void createSchema(SqlSession& session)
{
    for (const TableInfo* table : schema::tables()) {
        session.execute(table->createStatement());
    }
    for (const IndexInfo* index : schema::indexes()) {
        session.execute(index->statement);
    }
}

// "" when the column holds NULL: the clean-up compares texts and NULL differs from "".
bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// A rule row as read, with the action still as raw text. The optionals keep NULL apart from "",
// which decides later whether the row has to be rewritten.
struct LegacyRule {
    qint64 id = 0;
    QString ruleAction;
    std::optional<QString> content;
    std::optional<QString> ruleTarget;
    std::optional<QString> ruleProvider;
    std::optional<QString> subRule;
};

// Binds a missing value as NULL and leaves "" as text, so the two stay distinct in the file.
SqlValue orNull(const std::optional<QString>& v) { return v ? SqlValue(*v) : sqlNull(); }

} // namespace

bool tableExists(SqlSession& session, const QString& table)
{
    return session.exists(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ? LIMIT 1"),
                          {QStringLiteral("table"), table});
}

bool columnExists(SqlSession& session, const QString& table, const QString& column)
{
    // The table-valued form of PRAGMA table_info takes the table name as a bound value.
    return session.exists(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ? LIMIT 1"), {table, column});
}

// The columns found decide the work: none means there is no rules table, and rule_action means the
// rows are already spread. Running it again on a converted table therefore changes nothing.
void migrateRules(SqlSession& session)
{
    const QStringList names = session.select<QString>(QStringLiteral("PRAGMA table_info(rules)"), {},
                                                      [](Row& row) { return row.text("name"); });
    if (names.isEmpty()) {
        session.execute(schema::rules().createStatement());
        return;
    }
    if (names.contains(QStringLiteral("rule_action"))) {
        return;
    }
    // SQLite adds a NOT NULL column to an existing table only with a default other than NULL,
    // hence the defaults here. The nullable columns start as NULL, and the loop below fills them
    // in.
    for (const char* statement :
         {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"",
          "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
          "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
          "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
          "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"}) {
        session.execute(QString::fromLatin1(statement));
    }
    // The lines are read completely into a list before the first UPDATE, so no read of the table
    // is in progress while its rows change.
    const auto lines =
        session.select<std::pair<qint64, QString>>(QStringLiteral("SELECT id, value FROM rules"), {}, [](Row& row) {
            return std::pair(row.integer("id"), row.text("value"));
        });
    for (const auto& [id, value] : lines) {
        Rule rule;
        rule.id = id;
        try {
            rule = Rule::parse(value, id);
        } catch (const Error&) {
            // Kept as a DOMAIN rule without anything; the clean-up that follows deletes it.
        }
        session.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, "
                                       "rule_provider = ?, sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?"),
                        {enumName(rule.ruleAction), orNull(rule.content), orNull(rule.ruleTarget),
                         orNull(rule.ruleProvider), orNull(rule.subRule), qint64(rule.noResolve ? 1 : 0),
                         qint64(rule.src ? 1 : 0), id});
    }
    // Dropped only after the loop, because this column is the sole source of the values spread
    // above.
    session.execute(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    session.execute(schema::idxRuleTarget().statement);
}

// Repairs rows in place and then deletes those still unusable. The checks for tables and columns
// matter because migrate also calls this on version 1 files, whose rules table has no rule_action
// yet; there only the scenes are handled.
void sanitizeLegacyRuleData(SqlSession& session)
{
    const QString links = QStringLiteral("profile_rule_mapping");
    if (tableExists(session, links) && columnExists(session, links, QStringLiteral("scene"))) {
        session.execute(QStringLiteral("UPDATE profile_rule_mapping SET scene = NULL "
                                       "WHERE scene IS NOT NULL AND scene NOT IN (?, ?, ?)"),
                        {enumName(RuleScene::added), enumName(RuleScene::disabled), enumName(RuleScene::custom)});
    }
    const QString rules = QStringLiteral("rules");
    if (!tableExists(session, rules) || !columnExists(session, rules, QStringLiteral("rule_action"))) {
        return;
    }
    const auto rows = session.select<LegacyRule>(
        QStringLiteral("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule FROM rules"), {},
        [](Row& row) {
            return LegacyRule{row.integer("id"),
                              row.textOrNull("rule_action").value_or(QString()),
                              row.textOrNull("content"),
                              row.textOrNull("rule_target"),
                              row.textOrNull("rule_provider"),
                              row.textOrNull("sub_rule")};
        });
    QList<qint64> useless;
    for (const LegacyRule& stored : rows) {
        // The stored action text can carry more than the action's name: the parser may also find a
        // content and a target in it, which serve below to fill empty columns.
        const StoredRuleAction parsed = parseStoredRuleAction(stored.ruleAction);
        const bool subRule = parsed.action == RuleAction::SUB_RULE;
        Rule rule;
        rule.id = stored.id;
        rule.ruleAction = parsed.action;
        // Text in the column wins; the parsed part is used only when the column is NULL or "".
        rule.content = hasText(stored.content) ? stored.content : parsed.content;
        // For SUB_RULE the parsed target belongs in sub_rule, so it must not end up here as well.
        // A SUB_RULE row with rule_target "" thus gets no target, differs from what is stored and
        // is rewritten with NULL.
        rule.ruleTarget = hasText(stored.ruleTarget) ? stored.ruleTarget : subRule ? std::nullopt : parsed.target;
        rule.subRule = hasText(stored.subRule) || !subRule ? stored.subRule : parsed.target;
        rule.ruleProvider = stored.ruleProvider;
        const QString actionName = enumName(rule.ruleAction);
        // Rows that already have their normal form are not written. The provider is left out of
        // the comparison because it is copied unchanged.
        if (stored.ruleAction != actionName || stored.content != rule.content || stored.ruleTarget != rule.ruleTarget
            || stored.subRule != rule.subRule) {
            session.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, "
                                           "rule_provider = ?, sub_rule = ? WHERE id = ?"),
                            {actionName, orNull(rule.content), orNull(rule.ruleTarget), orNull(rule.ruleProvider),
                             orNull(rule.subRule), stored.id});
        }
        // Judged on the merged rule, so a row whose missing parts were found in its action text is
        // kept.
        if (!rule.isInjectable()) {
            useless.append(stored.id);
        }
    }
    for (qint64 id : useless) {
        // Links go before their rule, so none is left pointing to a deleted id.
        session.execute(QStringLiteral("DELETE FROM profile_rule_mapping WHERE rule_id = ?"), {id});
        session.execute(QStringLiteral("DELETE FROM rules WHERE id = ?"), {id});
    }
}

bool migrate(SqlSession& session, bool sanitize)
{
    const int from = session.userVersion();
    // SQLite reports user_version 0 for a file in which it was never set, as in a newly created
    // one.
    if (from == 0) {
        inTransaction(session, [&] {
            createSchema(session);
            if (sanitize) {
                sanitizeLegacyRuleData(session);
            }
            session.setUserVersion(kSchemaVersion);
        });
        // Returns here because from still holds 0 and would otherwise enter the conversions below.
        return sanitize;
    }
    if (from < 2) {
        inTransaction(session, [&] {
            session.execute(schema::proxyGroups().createStatement());
            session.execute(schema::iconRecords().createStatement());
            // On a version 1 file this pass clears unknown scenes and stops at the missing
            // rule_action. The pass after migrateRules sees the spread columns and removes the
            // lines that could not be parsed.
            sanitizeLegacyRuleData(session);
            migrateRules(session);
            sanitizeLegacyRuleData(session);
            // Comes after the deletions, so it works on the rules that remain.
            RulesDao::resetOrders(session);
            session.setUserVersion(2);
        });
    }
    // from is not updated by the step above, so a version 1 file enters here too. If this step
    // fails, the file stays at version 2 and the next opening begins here.
    if (from < kSchemaVersion) {
        inTransaction(session, [&] {
            sanitizeLegacyRuleData(session);
            RulesDao::resetOrders(session);
            session.setUserVersion(kSchemaVersion);
        });
    }
    if (sanitize) {
        inTransaction(session, [&] { sanitizeLegacyRuleData(session); });
    }
    if (from > kSchemaVersion) {
        // A file of a later version is used as it stands.
        session.setUserVersion(kSchemaVersion);
    }
    return sanitize;
}

} // namespace korvel::database
