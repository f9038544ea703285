/*
 * Checks what the data access objects store and return for profiles, rules, scripts and proxy
 * groups, including order, replacement of whole lists and clean-up of dependent rows. Small
 * builders make records whose texts derive from their ids, and the fixture's store functions write
 * them through the same batches the program offers. Where a test needs keys or rows those batches
 * would not produce, it edits the file through the plain handle. Results are compared mostly as
 * lists of ids, so both content and order count.
 */
#include "database_fixture.h"

#include "database/rows.h"

namespace korvel::database::testing {
namespace {

// Without an order the profile has no position, which sorts it behind those that have one.
Profile profile(qint64 id, std::optional<qint64> order = std::nullopt)
{
    Profile p;
    p.id = id;
    p.label = QStringLiteral("P%1").arg(id);
    p.url = QStringLiteral("https://example.com/%1").arg(id);
    p.order = order;
    return p;
}

Rule rule(qint64 id, std::optional<QString> order = std::nullopt)
{
    Rule r;
    r.id = id;
    r.ruleAction = RuleAction::DOMAIN_SUFFIX;
    r.content = QStringLiteral("r%1.example").arg(id);
    r.ruleTarget = QStringLiteral("DIRECT");
    r.order = std::move(order);
    return r;
}

// Without a profileId the link belongs to the global list; without a scene it is a plain entry of
// its list.
ProfileRuleLink link(std::optional<qint64> profileId, qint64 ruleId, std::optional<RuleScene> scene = std::nullopt,
                     std::optional<QString> order = std::nullopt)
{
    return ProfileRuleLink{profileId, ruleId, scene, std::move(order)};
}

ProxyGroup group(qint64 id, std::optional<qint64> profileId = std::nullopt)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = QStringLiteral("G%1").arg(id);
    g.proxies = QList<QString>{QStringLiteral("a"), QStringLiteral("b")};
    return g;
}

QList<qint64> ids(const auto& records)
{
    QList<qint64> out;
    for (const auto& r : records) {
        out.append(r.id);
    }
    return out;
}

// A missing key shows as "-", so it cannot be mistaken for an empty one.
QStringList orders(const auto& records)
{
    QStringList out;
    for (const auto& r : records) {
        out.append(r.order.value_or(QStringLiteral("-")));
    }
    return out;
}

class DaosTest : public DatabaseTest {
protected:
    void putProfiles(const QList<Profile>& profiles)
    {
        for (const Profile& p : profiles) {
            awaitTask(db().profiles().put(toCompanion(p)));
        }
    }

    // Rules and links exactly as given, links keyed in list order from "a0".
    void storeRules(const QList<Rule>& rules, const QList<ProfileRuleLink>& links)
    {
        // Replaces the rules and links stored before, and a key given in a link is overwritten by
        // its place in the list.
        Batch batch;
        db().rulesDao().restoreWithBatch(batch, rules, links);
        awaitTask(db().batch(batch));
    }

    // Replaces the groups of this profile and keys them from "a0". A group that names a profile of
    // its own is stored under that one instead.
    void storeGroups(std::optional<qint64> profileId, const QList<ProxyGroup>& groups)
    {
        Batch batch;
        db().proxyGroupsDao().setAllWithBatch(profileId, batch, groups);
        awaitTask(db().batch(batch));
    }

    // Sorted by the id as text, so "3:a0" comes before "7_2_added:a2" whatever the keys are.
    QStringList storedLinks()
    {
        return column(
            QStringLiteral("SELECT id || ':' || ifnull(\"order\", '-') FROM profile_rule_mapping ORDER BY id"));
    }
};

TEST_F(DaosTest, ProfilesAreOrderedByPositionWithoutPositionLastThenById)
{
    // Profiles 9 and 4 share position 1 and are stored in that order, so the id has to bring 4
    // forward. Profile 2 has no position; SQLite sorts NULL first by default, so the query must
    // place it last itself.
    putProfiles({profile(1, 2), profile(2), profile(3, 0), profile(9, 1), profile(4, 1)});
    EXPECT_EQ(ids(get(db().profilesDao().all())), (QList<qint64>{3, 4, 9, 1, 2}));
}

TEST_F(DaosTest, StoringTheProfileListRenumbersItAndDropsTheRest)
{
    putProfiles({profile(1, 7), profile(2, 3), profile(3)});
    // The place in the list decides, not the order in the record: 3 had none and gets 0, 1 had 7
    // and gets 1. Profile 2 is not in the list and is deleted.
    awaitTask(db().profilesDao().setAll({profile(3), profile(1, 7)}));
    const QList<Profile> stored = get(db().profilesDao().all());
    EXPECT_EQ(ids(stored), (QList<qint64>{3, 1}));
    EXPECT_EQ(stored[0].order, 0);
    EXPECT_EQ(stored[1].order, 1);

    awaitTask(db().profilesDao().setAll({}));
    EXPECT_TRUE(get(db().profilesDao().all()).isEmpty());
}

TEST_F(DaosTest, ADeletedProfileTakesItsLinksAndGroupsAndAReturningIdStartsClean)
{
    constexpr qint64 account = Profile::accountProfileId;
    putProfiles({profile(account), profile(5)});
    // Rule 1 is global but disabled for the account profile, which adds rule 2 of its own; profile
    // 5 adds rule 3.
    storeRules({rule(1), rule(2), rule(3)}, {link(std::nullopt, 1), link(account, 2, RuleScene::added),
                                             link(account, 1, RuleScene::disabled), link(5, 3, RuleScene::added)});
    storeGroups(account, {group(10)});
    storeGroups(5, {group(11)});

    // Both ways must clean up alike: a direct delete by id, and a new profile list that leaves the
    // account profile out.
    const struct {
        const char* name;
        std::function<void()> remove;
    } ways[]{
        {"remove", [&] { EXPECT_EQ(awaitTask(db().profiles().remove(Condition::equals("id", account))), 1); }},
        {"setAll", [&] { awaitTask(db().profilesDao().setAll({profile(5)})); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        way.remove();
        // The id comes back without its past. Had the old links survived, rule 2 would show and
        // rule 1 would still be disabled; instead the global rule 1 alone is visible.
        putProfiles({profile(account)});
        EXPECT_EQ(ids(get(db().rulesDao().queryAddedRules(account))), QList<qint64>{1});
        EXPECT_TRUE(get(db().proxyGroupsDao().query(account)).isEmpty());
        EXPECT_EQ(ids(get(db().rulesDao().queryAddedRules(5))), (QList<qint64>{3, 1}));
        EXPECT_EQ(ids(get(db().proxyGroupsDao().query(5))), QList<qint64>{11});
        // Puts the deleted links and group back, so that the second way starts from the same state
        // as the first.
        storeRules({rule(1), rule(2), rule(3)}, {link(std::nullopt, 1), link(account, 2, RuleScene::added),
                                                 link(account, 1, RuleScene::disabled), link(5, 3, RuleScene::added)});
        storeGroups(account, {group(10)});
    }
}

TEST_F(DaosTest, ScriptRecordsBecomeExactlyTheGivenOnes)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    Batch seed;
    db().scriptsDao().setAllWithBatch(seed, {Script{1, "one", t}, Script{2, "two", t}, Script{3, "three", t}});
    awaitTask(db().batch(seed));

    Batch batch;
    // Scripts 1 and 2 are overwritten and 3, which is not given, goes.
    db().scriptsDao().setAllWithBatch(batch, {Script{2, "TWO", t.addSecs(5)}, Script{1, "ONE", t}});
    awaitTask(db().batch(batch));
    QList<Script> stored = get(db().scriptsDao().all());
    // The order of the query is not under test, so both sides are compared by id.
    std::sort(stored.begin(), stored.end(), [](const Script& a, const Script& b) { return a.id < b.id; });
    EXPECT_EQ(stored, (QList<Script>{Script{1, "ONE", t}, Script{2, "TWO", t.addSecs(5)}}));
    EXPECT_EQ(awaitTask(db().scriptsDao().get(2).getSingleOrNull()), (Script{2, "TWO", t.addSecs(5)}));
    EXPECT_EQ(awaitTask(db().scriptsDao().get(3).getSingleOrNull()), std::nullopt);
}

TEST_F(DaosTest, AddedRulesAreTheProfilesOwnThenTheGlobalOnesWithoutTheDisabled)
{
    const Rule g1 = rule(1), g2 = rule(2), a = rule(3), other = rule(4);
    // Seen from profile 7, rule 3 is its own, rule 1 is global, rule 2 is global but disabled, and
    // rule 4 belongs to profile 8.
    storeRules({g1, g2, a, other}, {link(std::nullopt, 1), link(std::nullopt, 2), link(7, 3, RuleScene::added),
                                    link(7, 2, RuleScene::disabled), link(8, 4, RuleScene::added)});
    // Keys as in "G1 a0, G2 a1, A a0".
    plain().exec("UPDATE profile_rule_mapping SET \"order\" = 'a0' WHERE id IN ('1', '7_3_added')");
    plain().exec("UPDATE profile_rule_mapping SET \"order\" = 'a1' WHERE id = '2'");

    // Rules 3 and 1 both have the key "a0" now, so neither key nor id puts 3 first, but its
    // belonging to the profile. Profile 8 disables nothing and gets both global rules after its
    // own.
    const QList<Rule> added = get(db().rulesDao().queryAddedRules(7));
    EXPECT_EQ(ids(added), (QList<qint64>{3, 1}));
    // The key of a returned rule comes from its link; the rule was stored without one.
    Rule expectedA = a;
    expectedA.order = QStringLiteral("a0");
    EXPECT_EQ(added.first(), expectedA);
    EXPECT_EQ(ids(get(db().rulesDao().queryAddedRules(8))), (QList<qint64>{4, 1, 2}));
}

TEST_F(DaosTest, ListsAreSelectedByProfileAndScene)
{
    storeRules({rule(1), rule(2), rule(3), rule(4), rule(5)},
               {link(std::nullopt, 1), link(std::nullopt, 2, RuleScene::added), link(7, 3, RuleScene::custom),
                link(7, 4), link(7, 5, RuleScene::added)});
    // The global list takes its links whatever their scene, whereas query(7) returns just the link
    // without a scene.
    EXPECT_EQ(ids(get(db().rulesDao().query())), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids(get(db().rulesDao().queryProfileCustomRules(7))), QList<qint64>{3});
    EXPECT_EQ(ids(get(db().rulesDao().query(7))), QList<qint64>{4});
    EXPECT_EQ(ids(get(db().rulesDao().query(7, RuleScene::added))), QList<qint64>{5});
    // A link whose rule is gone shows nowhere.
    plain().exec("DELETE FROM rules WHERE id = 1");
    EXPECT_EQ(ids(get(db().rulesDao().query())), QList<qint64>{2});
}

TEST_F(DaosTest, GlobalRulesArePutOrderedAndDeleted)
{
    EXPECT_GT(awaitTask(db().rulesDao().put(rule(1, QStringLiteral("a0")))), 0);
    // Keys compare by character code, where capitals come before small letters, so "Zz" puts rule
    // 2 ahead of "a0".
    awaitTask(db().rulesDao().put(rule(2, QStringLiteral("Zz"))));
    EXPECT_EQ(ids(get(db().rulesDao().query())), (QList<qint64>{2, 1}));

    // The result counts the links changed: 1 for rule 2, and 0 for the unknown rule 99, which is
    // no error.
    EXPECT_EQ(awaitTask(db().rulesDao().orderGlobalRule(QStringLiteral("a1"), 2)), 1);
    EXPECT_EQ(orders(get(db().rulesDao().query())), (QStringList{"a0", "a1"}));
    EXPECT_EQ(awaitTask(db().rulesDao().orderGlobalRule(QStringLiteral("a5"), 99)), 0);

    // An empty list deletes nothing, rather than everything.
    awaitTask(db().rulesDao().delAll({}));
    EXPECT_EQ(get(db().rulesDao().query()).size(), 2);
    // The unknown id 42 is passed over, and the link of rule 1 goes together with the rule.
    awaitTask(db().rulesDao().delAll({1, 42}));
    EXPECT_EQ(ids(get(db().rulesDao().query())), QList<qint64>{2});
    EXPECT_EQ(storedLinks(), QStringList{"2:a1"});
}

TEST_F(DaosTest, PuttingAnExistingRuleAsTheFirstStatementStillWritesItsLink)
{
    awaitTask(db().rulesDao().put(rule(1, QStringLiteral("a0"))));
    awaitTask(db().close());

    // A fresh connection has inserted nothing yet, so SQLite's last row id after an updating upsert is 0.
    Database reopened(path(), flag.accessors());
    Rule edited = rule(1, QStringLiteral("a3"));
    edited.ruleTarget = QStringLiteral("REJECT");
    awaitTask(reopened.rulesDao().put(edited));
    // The edited key "a3" is read back from the link, which would still say "a0" if the put had
    // written the rule alone.
    EXPECT_EQ(awaitTask(reopened.rulesDao().query().get()), QList<Rule>{edited});
}

TEST_F(DaosTest, RestoredLinksAreKeyedInListOrder)
{
    storeRules({rule(1), rule(2), rule(3), rule(4)}, {link(std::nullopt, 4), link(std::nullopt, 3)});
    // The second call replaces the first, so rule 4 and its link go. Keys follow the list across
    // profiles: rule 3 gets "a0" in place of its "zz", rule 1 "a1" and the link of profile 7 "a2".
    storeRules({rule(1), rule(2), rule(3)}, {link(std::nullopt, 3, std::nullopt, QStringLiteral("zz")),
                                             link(std::nullopt, 1), link(7, 2, RuleScene::added)});
    EXPECT_EQ(storedLinks(), (QStringList{"1:a1", "3:a0", "7_2_added:a2"}));
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM rules ORDER BY id")), (QStringList{"1", "2", "3"}));
}

TEST_F(DaosTest, ResettingOrdersKeepsEveryListInItsOrderAndOneRowPerLink)
{
    storeRules({rule(1), rule(2), rule(3), rule(4)}, {});
    plain().exec("INSERT INTO profile_rule_mapping VALUES ('1', NULL, 1, NULL, 'a0'), ('2', NULL, 2, NULL, 'a1'), "
                 "('3', NULL, 3, NULL, 'a2'), ('4', NULL, 4, NULL, NULL), "
                 // Stored under a key from another scheme: it moves, it is not copied.
                 "('legacy-7-1', 7, 1, 'added', 'V')");
    // Link 4 has no key, so it comes last in the global list and gets "a3". The count runs on into
    // profile 7, whose link gets "a4" and the id built from profile, rule and scene.
    awaitTask(db().rulesDao().resetOrders());
    EXPECT_EQ(ids(get(db().rulesDao().query())), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(storedLinks(), (QStringList{"1:a0", "2:a1", "3:a2", "4:a3", "7_1_added:a4"}));
}

TEST_F(DaosTest, AFailingBatchLeavesNothingBehind)
{
    putProfiles({profile(1)});
    Batch batch;
    db().profilesDao().setAllWithBatch(batch, {profile(2)});
    // The table refuses 2 for no_resolve. By then the batch has already replaced profile 1 with 2,
    // which must be undone as well.
    batch.add({QStringLiteral("rules")}, [](SqlSession& session) {
        session.execute(QStringLiteral("INSERT INTO rules (id, rule_action, no_resolve) VALUES (1, 'MATCH', 2)"));
    });
    EXPECT_THROW(awaitTask(db().batch(batch)), SQLite::Exception);
    EXPECT_EQ(ids(get(db().profilesDao().all())), QList<qint64>{1});
}

TEST_F(DaosTest, ProxyGroupsAreReplacedPerProfile)
{
    storeGroups(7, {group(1), group(2)});
    storeGroups(8, {group(3)});
    EXPECT_EQ(orders(get(db().proxyGroupsDao().query(7))), (QStringList{"a0", "a1"}));

    // An empty list clears profile 7 and leaves the group of profile 8 alone.
    storeGroups(7, {});
    EXPECT_TRUE(get(db().proxyGroupsDao().query(7)).isEmpty());
    EXPECT_EQ(ids(get(db().proxyGroupsDao().query(8))), QList<qint64>{3});

    // The group names profile 8, and that wins over the 7 passed for the list.
    storeGroups(7, {group(4, 8)});
    // Groups 3 and 4 were each first in their own call and both have "a0", so the key does not
    // settle their order.
    QList<ProxyGroup> of8 = get(db().proxyGroupsDao().query(8));
    std::sort(of8.begin(), of8.end(), [](const ProxyGroup& a, const ProxyGroup& b) { return a.id < b.id; });
    EXPECT_EQ(ids(of8), (QList<qint64>{3, 4}));
    ProxyGroup expected = group(4, 8);
    expected.order = QStringLiteral("a0");
    EXPECT_EQ(of8.value(1), expected);

    // Gathers three groups under profile 7 with chosen keys, which storing them as a list would
    // replace: 5 keeps "a0", 4 gets "a1" and 3 has none and goes last.
    plain().exec("UPDATE proxy_groups SET profile_id = 7, \"order\" = NULL WHERE id = 3");
    plain().exec("UPDATE proxy_groups SET profile_id = 7, \"order\" = 'a1' WHERE id = 4");
    storeGroups(9, {group(5)});
    plain().exec("UPDATE proxy_groups SET profile_id = 7 WHERE id = 5");
    EXPECT_EQ(ids(get(db().proxyGroupsDao().query(7))), (QList<qint64>{5, 4, 3}));
}

TEST_F(DaosTest, RestoreReplacesEverythingButTheProfiles)
{
    // Profile 7 is not in the database, and none of its three groups may be left there after the
    // restore.
    awaitTask(db().restore({}, {}, {}, {}, {group(1, 7), group(2, 7), group(3, 7)}));
    settle();
    EXPECT_TRUE(column(QStringLiteral("SELECT id FROM proxy_groups")).isEmpty());

    putProfiles({profile(1), profile(2)});
    // Each of the four tables gets a row first, so that the zero counts at the end mean something.
    storeRules({rule(1)}, {link(std::nullopt, 1)});
    storeGroups(2, {group(1)});
    Batch scripts;
    db().scriptsDao().setAllWithBatch(scripts, {Script{1, "s", QDateTime::fromSecsSinceEpoch(0)}});
    awaitTask(db().batch(scripts));

    Profile changed = profile(2, 9);
    changed.label = QStringLiteral("renamed");
    // Unlike setAll(), restore() keeps profiles that are not listed and does not renumber: profile
    // 2 keeps position 9 and so comes before profile 1, which has none.
    awaitTask(db().restore({changed}, {}, {}, {}, {}));
    const QList<Profile> stored = get(db().profilesDao().all());
    EXPECT_EQ(stored, (QList<Profile>{changed, profile(1)}));
    for (const char* table : {"scripts", "rules", "profile_rule_mapping", "proxy_groups"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), QStringList{"0"});
    }
}

} // namespace
} // namespace korvel::database::testing
