/*
 * Opens database files of several schema versions and checks what the upgrade makes of their
 * layout, user_version, rules, links and clean-up flag. Apart from the lookup test, each test
 * builds its file through the plain handle, lets the database open it with a query or settle(),
 * and reads the outcome through the plain handle. The file must be complete before the first use
 * of db(), since that creates the database on the same path.
 */
#include "database_fixture.h"

#include "database/migration.h"

namespace korvel::database::testing {
namespace {

// Older files are built here from their own layouts; the current tables are written with the current
// statements, the tables a version changed with the old form.
class MigrationTest : public DatabaseTest {
protected:
    void makeFile(int version, const QStringList& statements)
    {
        SQLite::Database handle = plain();
        for (const QString& s : statements) {
            handle.exec(s.toStdString());
        }
        handle.exec("PRAGMA user_version = " + std::to_string(version));
    }

    // Version 1: rules as one core rule line in "value"; no proxy_groups, no icon_records.
    void makeVersion1(const QStringList& rows)
    {
        // The rows come after the tables they are inserted into.
        makeFile(1, QStringList{schema::profiles().createStatement(), schema::scripts().createStatement(),
                                QStringLiteral("CREATE TABLE \"rules\" (\"id\" INTEGER NOT NULL, \"value\" TEXT NOT "
                                               "NULL, PRIMARY KEY (\"id\"));"),
                                schema::profileRuleLinks().createStatement()}
                        + rows);
    }

    // Versions 2 and later: the current tables.
    void makeCurrentLayout(int version, const QStringList& rows)
    {
        QStringList statements;
        for (const TableInfo* t : schema::tables()) {
            statements.append(t->createStatement());
        }
        makeFile(version, statements + rows);
    }

    QStringList rules()
    {
        // In SQLite, joining a NULL with || makes the whole text NULL, so ifnull() is needed to
        // keep a rule with empty columns visible.
        return column(
            QStringLiteral("SELECT id || '|' || rule_action || '|' || ifnull(content, '-') || '|' || "
                           "ifnull(rule_target, '-') || '|' || ifnull(sub_rule, '-') FROM rules ORDER BY id"));
    }
    QStringList links()
    {
        return column(QStringLiteral("SELECT id || '|' || ifnull(scene, '-') || '|' || ifnull(\"order\", '-') "
                                     "FROM profile_rule_mapping ORDER BY id"));
    }
};

TEST_F(MigrationTest, Version1RuleLinesBecomeColumnsAndUselessRulesGoWithTheirLinks)
{
    // Rules 2 and 5 hold no usable rule and go with their links. The scene 'Added' is not known in
    // that spelling, so the link of rule 3 loses it and its id shrinks to '7_3'. Keys are dealt
    // out across lists: links 4 and 7_3, both "a0" before, get "a0" and "a1", and link 1 gets
    // "a2".
    makeVersion1({
        "INSERT INTO rules VALUES (1, 'DOMAIN-SUFFIX,example.com,DIRECT'), (2, ',,'), (3, 'MATCH,PROXY'), "
        "(4, 'IP-CIDR,10.0.0.0/8,PROXY,no-resolve'), (5, 'nothing')",
        "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a2'), ('2', NULL, 2, NULL, 'a1'), "
        "('4', NULL, 4, NULL, 'a0'), ('7_3_Added', 7, 3, 'Added', 'a0'), ('5', NULL, 5, NULL, 'a3')",
    });

    // This first query already waits for the upgrade. It finds rules 1 and 4, as rule 3 is linked
    // to profile 7 alone.
    EXPECT_EQ(get(db().rulesDao().query()).size(), 2);
    settle();

    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(flag.value, true);
    EXPECT_EQ(
        column(QStringLiteral("SELECT name FROM pragma_table_info('rules')")),
        (QStringList{"id", "rule_action", "content", "rule_target", "rule_provider", "sub_rule", "no_resolve", "src"}));
    EXPECT_EQ(column(QStringLiteral("SELECT no_resolve FROM rules WHERE id = 4")), QStringList{"1"});
    EXPECT_EQ(rules(), (QStringList{"1|DOMAIN_SUFFIX|example.com|DIRECT|-", "3|MATCH|-|PROXY|-",
                                    "4|IP_CIDR|10.0.0.0/8|PROXY|-"}));
    // The global list keeps its order under fresh keys; the link with an unknown scene moves to its new key.
    EXPECT_EQ(links(), (QStringList{"1|-|a2", "4|-|a0", "7_3|-|a1"}));
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                                    "ORDER BY name")),
              QStringList{"idx_rule_target"});
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE name IN ('proxy_groups', "
                                    "'icon_records') ORDER BY name")),
              (QStringList{"icon_records", "proxy_groups"}));
}

// Rule 2 has a target as its action, so that moves to rule_target and the content becomes a DOMAIN
// rule. Rules 5 and 6 carry a whole line in rule_action; commas inside brackets do not split it,
// and the last part of a SUB-RULE goes to sub_rule. Rule 1 has no content and rule 4 no target, so
// both are deleted.
TEST_F(MigrationTest, Version2OldRuleTextsAreNormalisedOrDeleted)
{
    makeCurrentLayout(
        2, {
               "INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DIRECT', '', ''), "
               "(2, 'DIRECT', 'example.com', NULL), (3, 'MATCH', NULL, 'PROXY'), (4, 'MATCH', NULL, NULL), "
               "(5, 'DOMAIN-KEYWORD,ads,REJECT', NULL, NULL), (6, 'SUB-RULE,(NETWORK,UDP),inner', NULL, NULL)",
               "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a0'), ('2', NULL, 2, NULL, 'a1'), "
               "('3', NULL, 3, NULL, 'a2'), ('4', NULL, 4, NULL, 'a3'), ('7_2_old', 7, 2, 'old', 'a0'), "
               "('7_3_added', 7, 3, 'added', NULL), ('7_5_added', 7, 5, 'added', 'a0')",
           });
    // The clean-up counts as done, so the upgrade from version 2 has to put the rules right by
    // itself and the flag is not written.
    flag.value = true;

    settle();

    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(rules(), (QStringList{"2|DOMAIN|example.com|DIRECT|-", "3|MATCH|-|PROXY|-",
                                    "5|DOMAIN_KEYWORD|ads|REJECT|-", "6|SUB_RULE|(NETWORK,UDP)|-|inner"}));
    // Per list: keyed links keep their order, a link without key goes last.
    EXPECT_EQ(links(), (QStringList{"2|-|a1", "3|-|a2", "7_2|-|a0", "7_3_added|added|a4", "7_5_added|added|a3"}));
    EXPECT_EQ(flag.writes, 0);
}

TEST_F(MigrationTest, TheCleanUpRunsOnceAnInstallation)
{
    const QStringList rows{"INSERT INTO rules (id, rule_action) VALUES (1, 'DIRECT')",
                           "INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a0')"};
    // The file is at version 3 and the flag is set, so even a useless rule stays as it is.
    makeCurrentLayout(3, rows);
    flag.value = true;
    settle();
    EXPECT_EQ(rules(), QStringList{"1|DIRECT|-|-|-"});

    // Without the flag the next opening cleans up. That takes a second Database, because a closed
    // one refuses further queries.
    flag.value = std::nullopt;
    awaitTask(db().close());
    EXPECT_THROW(get(db().rulesDao().query()), StateError);
    Database second(path(), flag.accessors());
    awaitTask(second.settle());
    EXPECT_TRUE(rules().isEmpty());
    EXPECT_TRUE(links().isEmpty());
    EXPECT_EQ(flag.value, true);
}

TEST_F(MigrationTest, ALaterVersionIsUsedAsItStandsAndMarked3)
{
    // Link 9 has no rule and its key does not start at "a0"; both would change if the links were
    // cleaned or keyed again.
    makeCurrentLayout(4, {"INSERT INTO profile_rule_mapping VALUES ('9', NULL, 9, NULL, 'a5')"});
    flag.value = true;
    settle();
    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(links(), QStringList{"9|-|a5"});
}

TEST_F(MigrationTest, AFailedStepLeavesTheFileAsItWasAndTheErrorReachesTheCallers)
{
    // SQLite refuses to drop a column that an index uses.
    makeVersion1({"INSERT INTO rules VALUES (1, 'MATCH,PROXY')",
                  // An index on the old column makes dropping it fail, late in the first step.
                  "CREATE INDEX idx_value ON rules (value)"});

    EXPECT_THROW(get(db().profilesDao().all()), SQLite::Exception);
    // The second call must fail too: the error is not used up by the first caller.
    EXPECT_THROW(get(db().scriptsDao().all()), SQLite::Exception);
    settle();

    // The step is undone as a whole: old version, old columns and no new table, and the flag stays
    // unwritten.
    EXPECT_EQ(userVersion(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT id || value FROM rules")), QStringList{"1MATCH,PROXY"});
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM pragma_table_info('rules')")), (QStringList{"id", "value"}));
    EXPECT_TRUE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'proxy_groups'")).isEmpty());
    EXPECT_EQ(flag.writes, 0);
}

TEST_F(MigrationTest, LookupsOfTablesAndColumnsBindTheirNames)
{
    makeCurrentLayout(3, {});
    SqlSession session(path());
    EXPECT_TRUE(tableExists(session, QStringLiteral("rules")));
    // Pasted into the SQL text, this name would make the condition true for every row. Bound as a
    // value, it is just a table that does not exist.
    EXPECT_FALSE(tableExists(session, QStringLiteral("rules' OR '1'='1")));
    EXPECT_TRUE(columnExists(session, QStringLiteral("profile_rule_mapping"), QStringLiteral("scene")));
    EXPECT_FALSE(columnExists(session, QStringLiteral("rules); DROP TABLE rules; --"), QStringLiteral("id")));
    // The table still being there shows that the DROP TABLE inside the name above was not run.
    EXPECT_TRUE(tableExists(session, QStringLiteral("rules")));
}

} // namespace
} // namespace korvel::database::testing
