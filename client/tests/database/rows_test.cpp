// Rows are read by column name: the readers do not depend on where a query puts a column.

#include "database_fixture.h"

#include "database/rows.h"

namespace korvel::database::testing {
namespace {

// The table's columns as a select list in reverse order, with unrelated columns before and after.
QString shuffledSelect(const TableInfo& table)
{
    // For scripts the result is SELECT 'x' AS "before", "last_update_time", "label", "id", 42 AS
    // "after" FROM "scripts" ORDER BY "id". There no column keeps its position, so a reader going
    // by index would pick up wrong values.
    QStringList columns{QStringLiteral("'x' AS \"before\"")};
    for (auto it = table.columns().crbegin(); it != table.columns().crend(); ++it) {
        columns.append(quoted(it->name));
    }
    columns.append(QStringLiteral("42 AS \"after\""));
    // Both values go into one arg call, so a percent sign in the column list is not taken for a
    // placeholder.
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY \"id\"")
        .arg(columns.join(QStringLiteral(", ")), quoted(table.name()));
}

class RowsTest : public DatabaseTest {
protected:
    // T cannot be deduced from the nested Reader type, so callers name it, and their lambda then
    // converts to the reader.
    template <class T>
    QList<T> read(const TableInfo& table, typename Query<T>::Reader reader)
    {
        return get(Query<T>(db().connection(), {table.name()}, shuffledSelect(table), {}, std::move(reader)));
    }
};

TEST_F(RowsTest, EveryTableReadsTheSameWhateverTheColumnOrder)
{
    Profile p;
    p.id = 3;
    p.label = QStringLiteral("P");
    p.url = QStringLiteral("https://example.com/p");
    // Whole seconds, since the column keeps no milliseconds and the row read back is compared with
    // p for equality.
    p.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    p.overwriteType = OverwriteType::script;
    p.scriptId = 5;
    p.autoUpdateDuration = std::chrono::minutes(90);
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    p.autoUpdate = true;
    p.selectedMap.insert(QStringLiteral("G"), QStringLiteral("a"));
    p.unfoldSet.insert(QStringLiteral("G"));
    p.order = 0;
    awaitTask(db().profiles().put(toCompanion(p)));

    const Script s{4, QStringLiteral("s"), QDateTime::fromSecsSinceEpoch(1'600'000'000)};
    Rule r;
    r.id = 9;
    r.ruleAction = RuleAction::SUB_RULE;
    r.content = QStringLiteral("(DOMAIN,a.example)");
    r.subRule = QStringLiteral("sub");
    r.noResolve = true;
    r.src = true;
    // Joins profile 3 and rule 9, both of which its table references: the profile is already
    // stored, and the rule goes into the same batch as the link.
    const ProfileRuleLink l{3, 9, RuleScene::added, QStringLiteral("a0")};
    ProxyGroup g;
    g.id = 6;
    g.profileId = 3;
    g.name = QStringLiteral("G");
    g.type = GroupType::URLTest;
    g.proxies = QList<QString>{QStringLiteral("a"), QStringLiteral("b")};
    g.url = QStringLiteral("https://example.com/t");
    g.interval = 300;
    g.lazy = false;
    g.disableUDP = true;
    g.hidden = true;
    g.icon = QStringLiteral("i");
    g.order = QStringLiteral("a0");
    Batch batch;
    db().scriptsDao().setAllWithBatch(batch, {s});
    db().rulesDao().restoreWithBatch(batch, {r}, {l});
    db().proxyGroupsDao().setAllWithBatch(3, batch, {g});
    awaitTask(db().batch(batch));

    EXPECT_EQ(read<Profile>(schema::profiles(), [](Row& row) { return toProfile(RawProfile::read(row)); }),
              QList<Profile>{p});
    EXPECT_EQ(read<Script>(schema::scripts(), [](Row& row) { return toScript(RawScript::read(row)); }),
              QList<Script>{s});
    Rule unordered = r;
    unordered.order = std::nullopt; // the order key lives on the link
    EXPECT_EQ(read<Rule>(schema::rules(), [](Row& row) { return toRule(RawRule::read(row), std::nullopt); }),
              QList<Rule>{unordered});
    EXPECT_EQ(read<ProfileRuleLink>(schema::profileRuleLinks(),
                                    [](Row& row) { return toLink(RawProfileRuleLink::read(row)); }),
              QList<ProfileRuleLink>{l});
    EXPECT_EQ(read<ProxyGroup>(schema::proxyGroups(), [](Row& row) { return toProxyGroup(RawProxyGroup::read(row)); }),
              QList<ProxyGroup>{g});
}

TEST_F(RowsTest, ColumnsAskedForInAnotherOrderOnALaterRowStillReadRight)
{
    // The insert below goes straight to the table, so the table has to exist first.
    settle();
    plain().exec("INSERT INTO scripts VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)");
    int rowNumber = 0;
    const QList<QString> got = get(Query<QString>(
        db().connection(), {QStringLiteral("scripts")},
        QStringLiteral("SELECT \"label\", \"last_update_time\", \"id\" FROM \"scripts\" ORDER BY \"id\""), {},
        [&rowNumber](Row& row) {
            // Every other row asks the other way round, and with its own copy of the names.
            const std::string id = "id", label = "label";
            // Row 2 asks for the label first, through pointers other than those of the literals
            // below. A lookup that relied on the call order of row 1 would mix the two columns up.
            if (++rowNumber % 2 == 0) {
                return row.text(label.c_str()) + QString::number(row.integer(id.c_str()));
            }
            return QString::number(row.integer("id")) + row.text("label");
        }));
    // Odd rows put the id first, row 2 the label. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(got, (QList<QString>{"1one", "two2", "3three"}));
}

TEST_F(RowsTest, AColumnTheQueryLacksFailsTheRead)
{
    settle();
    // One row is needed: on an empty table the reader would not run and nothing would fail.
    plain().exec("INSERT INTO scripts VALUES (1, 'one', 10)");
    // Built outside the EXPECT_THROW: the absent last_update_time is expected to show only when
    // the query is read.
    const Query<Script> query(db().connection(), {QStringLiteral("scripts")},
                              QStringLiteral("SELECT \"id\", \"label\" FROM \"scripts\""), {},
                              [](Row& row) { return toScript(RawScript::read(row)); });
    EXPECT_THROW(get(query), StateError);
}

} // namespace
} // namespace korvel::database::testing
