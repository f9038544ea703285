/*
 * Pins down what the database stores and how it reads it back: tables and indexes, column
 * encodings, and the parsing of stored rule text. Fixture tests write through db() and check the
 * raw cells with column(); where a cell needs a value the typed calls would not write, plain()
 * puts it there. The last tests need no database and call the parsers and row conversions
 * directly.
 */
#include "database_fixture.h"

#include "database/rows.h"
#include "database/rule_storage.h"

namespace korvel::database::testing {
namespace {

class SchemaTest : public DatabaseTest {};

TEST_F(SchemaTest, ANewFileGetsTheSixTablesAndFourIndexesInCreationOrder)
{
    EXPECT_TRUE(get(db().profilesDao().all()).isEmpty());
    settle();

    // SQLite numbers these rows as the objects are created, so rowid order is creation order. The
    // name filter leaves out SQLite's own entries, such as the automatic index behind a TEXT
    // primary key.
    EXPECT_EQ(
        column(QStringLiteral("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")),
        (QStringList{"profiles", "scripts", "rules", "profile_rule_mapping", "proxy_groups", "icon_records",
                     "idx_rule_target", "idx_profile_scene_order", "idx_profile_name_order", "last_accessed_url"}));
    EXPECT_EQ(userVersion(), 3);
    EXPECT_EQ(flag.value, true);
    EXPECT_EQ(flag.writes, 1);
}

TEST_F(SchemaTest, CreationStatementsAreStoredAsTheSchemaWritesThem)
{
    settle();
    const QStringList sql = column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN "
                                                  "('profile_rule_mapping', 'rules', 'idx_profile_scene_order') "
                                                  "ORDER BY rowid"));
    // SQLite keeps the text without the trailing ';' and with "IF NOT EXISTS" dropped.
    EXPECT_EQ(sql, (QStringList{
                       "CREATE TABLE \"rules\" (\"id\" INTEGER NOT NULL, \"rule_action\" TEXT NOT NULL, "
                       "\"content\" TEXT NULL, \"rule_target\" TEXT NULL, \"rule_provider\" TEXT NULL, "
                       "\"sub_rule\" TEXT NULL, \"no_resolve\" INTEGER NOT NULL DEFAULT 0 CHECK (\"no_resolve\" IN "
                       "(0, 1)), \"src\" INTEGER NOT NULL DEFAULT 0 CHECK (\"src\" IN (0, 1)), PRIMARY KEY (\"id\"))",
                       "CREATE TABLE \"profile_rule_mapping\" (\"id\" TEXT NOT NULL, \"profile_id\" INTEGER NULL "
                       "REFERENCES profiles (id) ON DELETE CASCADE, \"rule_id\" INTEGER NOT NULL REFERENCES rules "
                       "(id) ON DELETE CASCADE, \"scene\" TEXT NULL, \"order\" TEXT NULL, PRIMARY KEY (\"id\"))",
                       "CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")"}));
    EXPECT_EQ(schema::scripts().createStatement(),
              u"CREATE TABLE IF NOT EXISTS \"scripts\" (\"id\" INTEGER NOT NULL, \"label\" TEXT NOT NULL, "
              u"\"last_update_time\" INTEGER NOT NULL, PRIMARY KEY (\"id\"));");
}

// Leaves the group name, update date, subscription info, selections and order unset, so that
// storing it as it is shows how absent values are encoded.
Profile sampleProfile()
{
    Profile p;
    p.id = 7;
    p.label = QStringLiteral("Home");
    p.url = QStringLiteral("https://example.com/sub");
    p.autoUpdateDuration = std::chrono::hours(24);
    p.autoUpdate = true;
    p.overwriteType = OverwriteType::script;
    p.scriptId = 3;
    return p;
}

TEST_F(SchemaTest, ProfileColumnsEncodeAndReadBack)
{
    Profile bare = sampleProfile();
    Profile full = sampleProfile();
    full.id = 8;
    full.currentGroupName = QStringLiteral("Proxy");
    // The 999 ms must be cut off, not rounded: 1717171717 is stored, where rounding would give
    // 1717171718.
    full.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(1'717'171'717'999);
    full.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    // b goes in before a on purpose, here and in the set below: a sorted container would put a
    // first in the stored JSON.
    full.selectedMap =
        Map<QString, QString>{{QStringLiteral("b"), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("y")}};
    full.unfoldSet.insert(QStringLiteral("b"));
    full.unfoldSet.insert(QStringLiteral("a"));
    awaitTask(db().profiles().put(toCompanion(bare)));
    awaitTask(db().profiles().put(toCompanion(full, 5)));

    EXPECT_EQ(column(QStringLiteral("SELECT subscription_info FROM profiles ORDER BY id")),
              (QStringList{"NULL", R"({"upload":1,"download":2,"total":3,"expire":4})"}));
    EXPECT_EQ(column(QStringLiteral("SELECT selected_map || unfold_set FROM profiles ORDER BY id")),
              (QStringList{"{}[]", R"({"b":"x","a":"y"}["b","a"])"}));
    // Asks for id 8 alone, as || gives null once an operand is null and the bare profile has no
    // update date. The 24 hours come out as 86400000 ms.
    EXPECT_EQ(column(QStringLiteral("SELECT last_update_date || '/' || auto_update_duration_millis || '/' || "
                                    "overwrite_type FROM profiles WHERE id = 8")),
              QStringList{"1717171717/86400000/script"});

    // The full profile comes first with order 5 and the bare one, whose order is null, second,
    // though its id 7 is lower.
    const QList<Profile> read = get(db().profilesDao().all());
    ASSERT_EQ(read.size(), 2);
    bare.order = std::nullopt;
    EXPECT_EQ(read[1], bare);
    Profile expected = full;
    expected.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1'717'171'717);
    expected.order = 5;
    EXPECT_EQ(read[0], expected);
    EXPECT_EQ(read[0].selectedMap.entries().first().first, u"b");
}

TEST_F(SchemaTest, AnInsertWithoutARequiredColumnNeverReachesSqlite)
{
    // Only id and label are set, so the put lacks other required columns and fails with
    // ArgumentError.
    ProfilesCompanion partial;
    partial.set(QStringLiteral("id"), qint64(1)).set(QStringLiteral("label"), QStringLiteral("x"));
    EXPECT_THROW(awaitTask(db().profiles().put(partial)), ArgumentError);

    // Not required: the rule's flags take their defaults.
    RulesCompanion rule;
    rule.set(QStringLiteral("id"), qint64(5)).set(QStringLiteral("rule_action"), QStringLiteral("MATCH"));
    awaitTask(db().rules().put(rule));
    EXPECT_EQ(column(QStringLiteral("SELECT no_resolve || src FROM rules")), QStringList{"00"});
}

TEST_F(SchemaTest, ARowThatNamesNoMemberFailsItsQueryAndStaysStored)
{
    awaitTask(db().profiles().put(toCompanion(sampleProfile())));
    // Changed behind the typed calls: reading must throw rather than skip the row or fall back to
    // a default type.
    plain().exec("UPDATE profiles SET overwrite_type = 'Standard'");
    EXPECT_THROW(get(db().profilesDao().all()), InvalidArgument);

    ProxyGroup group;
    group.id = 1;
    group.name = QStringLiteral("G");
    Batch batch;
    // The group has no profileId of its own, so it is stored under the 7 passed here, where
    // query(7) finds it.
    db().proxyGroupsDao().setAllWithBatch(7, batch, {group});
    awaitTask(db().batch(batch));
    EXPECT_EQ(column(QStringLiteral("SELECT type FROM proxy_groups")), QStringList{"select"});
    plain().exec("UPDATE proxy_groups SET type = 'URLTest'");
    // value(0) gives a default group, of type select, if the list is empty, so that case fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(get(db().proxyGroupsDao().query(7)).value(0).type, GroupType::URLTest);
    plain().exec("UPDATE proxy_groups SET type = 'round-robin'");
    EXPECT_THROW(get(db().proxyGroupsDao().query(7)), InvalidArgument);
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM profiles")), QStringList{"1"});
}

TEST(StoredRuleAction, ReadsEveryFormOlderVersionsWrote)
{
    struct Case {
        QString text;
        RuleAction action;
        std::optional<QString> content;
        std::optional<QString> target;
    };
    // An exact action name wins, with dashes or underscores and after trimming. Failing that, a
    // target name in another case becomes the target in capitals, with DOMAIN as the action: MATCH
    // is an action, Match a target. Lower-case action names and unknown text give plain DOMAIN. In
    // a whole rule line, commas inside parentheses do not split, so the SUB-RULE case keeps
    // (NETWORK,UDP) as its content. {} means absent, not an empty string.
    const QList<Case> cases{
        {"DOMAIN_SUFFIX", RuleAction::DOMAIN_SUFFIX, {}, {}},
        {"DOMAIN-SUFFIX", RuleAction::DOMAIN_SUFFIX, {}, {}},
        {"  MATCH ", RuleAction::MATCH, {}, {}},
        {"direct", RuleAction::DOMAIN, {}, QStringLiteral("DIRECT")},
        {"Match", RuleAction::DOMAIN, {}, QStringLiteral("MATCH")},
        {"", RuleAction::DOMAIN, {}, {}},
        {"nonsense", RuleAction::DOMAIN, {}, {}},
        {"domain_suffix", RuleAction::DOMAIN, {}, {}},
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", RuleAction::IP_CIDR, QStringLiteral("10.0.0.0/8"),
         QStringLiteral("DIRECT")},
        {"SUB-RULE,(NETWORK,UDP),inner", RuleAction::SUB_RULE, QStringLiteral("(NETWORK,UDP)"),
         QStringLiteral("inner")},
        {",,", RuleAction::DOMAIN, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const StoredRuleAction read = parseStoredRuleAction(c.text);
        EXPECT_EQ(read.action, c.action);
        EXPECT_EQ(read.content, c.content);
        EXPECT_EQ(read.target, c.target);
    }
}

TEST(StoredRuleScene, MatchesTrimmedNamesExactly)
{
    EXPECT_EQ(parseStoredRuleScene(QStringLiteral(" added ")), RuleScene::added);
    EXPECT_EQ(parseStoredRuleScene(QStringLiteral("disabled")), RuleScene::disabled);
    EXPECT_EQ(parseStoredRuleScene(QStringLiteral("custom")), RuleScene::custom);
    // Unlike a rule action, a scene has no fallback: null, wrong case, unknown and blank text give
    // nullopt.
    for (const auto& text : {std::optional<QString>(), std::optional(QStringLiteral("Added")),
                             std::optional(QStringLiteral("removed")), std::optional(QStringLiteral(" "))}) {
        EXPECT_EQ(parseStoredRuleScene(text), std::nullopt);
    }
}

TEST(RowConversions, LinkKeysAndGroupOwnersComeFromTheParts)
{
    const auto id = [](const Companion& c) { return std::get<QString>(*c.value(QStringLiteral("id"))); };
    // Absent parts drop out of the key: rule 42 alone gives 42, and with profile 7 and a scene it
    // is 7_42_disabled.
    EXPECT_EQ(id(toCompanion(ProfileRuleLink{std::nullopt, 42, std::nullopt, std::nullopt})), u"42");
    EXPECT_EQ(id(toCompanion(ProfileRuleLink{7, 42, RuleScene::disabled, std::nullopt})), u"7_42_disabled");

    // The stored id is ignored: the key is built anew from 7, 42 and added, and the order a1 is no
    // part of it.
    RawProfileRuleLink raw{QStringLiteral("stale"), 7, 42, RuleScene::added, QStringLiteral("a1")};
    EXPECT_EQ(toLink(raw).key(), u"7_42_added");

    ProxyGroup own;
    own.profileId = 8;
    ProxyGroup orphan;
    const auto owner = [](const Companion& c) { return *c.value(QStringLiteral("profile_id")); };
    // The group's own profileId 8 wins over the 7 passed in. The argument only fills a gap, and
    // with neither the column is null.
    EXPECT_EQ(owner(toCompanion(own, 7, QStringLiteral("a0"))), SqlValue(qint64(8)));
    EXPECT_EQ(owner(toCompanion(orphan, 7, QStringLiteral("a0"))), SqlValue(qint64(7)));
    EXPECT_EQ(owner(toCompanion(orphan, std::nullopt, std::nullopt)), sqlNull());
}

} // namespace
} // namespace korvel::database::testing
