/*
 * Runs the profile, script and global rule notifiers against a real SQLite file and compares what
 * they hold with the rows read straight from the DAOs. An operation changes the notifier's state
 * at once and hands back a task that completes with the write; the watched queries then bring the
 * stored rows back into the state. Tests therefore await the task first and settle the database
 * afterwards, before they compare. Refused writes are produced by triggers planted in the file, to
 * show that the state returns to what is stored.
 */
#include "providers/database_providers.h"

#include "util/common_print.h"
#include "database/database.h"
#include "database/database_fixture.h"
#include "providers/services.h"
#include "support/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

// Leaves the order unset; a test that cares about the place sets it itself or goes through
// setAndReorder, which numbers the profiles.
Profile profile(qint64 id, const char* label)
{
    Profile p;
    p.id = id;
    p.label = QString::fromLatin1(label);
    return p;
}

// An id of -1 marks a rule as new: put then replaces it with a fresh id. The order key is left
// unset for the notifier to choose.
Rule rule(qint64 id, const char* content)
{
    Rule r;
    r.id = id;
    r.content = QString::fromLatin1(content);
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
}

QList<QString> labels(const QList<Profile>& profiles)
{
    QList<QString> out;
    for (const Profile& p : profiles) {
        out.append(p.label);
    }
    return out;
}

QList<qint64> ids(const QList<Rule>& rules)
{
    QList<qint64> out;
    for (const Rule& r : rules) {
        out.append(r.id);
    }
    return out;
}

// The client's warning lines written while it lives.
class WarningLines : public AppLogSink {
public:
    // The sink is shared by the whole program and held as a bare pointer, so the destructor must
    // clear it or later lines would reach a dead object. It clears rather than restores, so two of
    // these must not be alive together.
    WarningLines() { CommonPrint::setSink(this); }
    ~WarningLines() override { CommonPrint::setSink(nullptr); }

    bool isAttached() const override { return true; }
    void addAppLog(LogLevel logLevel, const QString& line) override
    {
        if (logLevel == LogLevel::warning) {
            lines.append(line);
        }
    }

    QStringList lines;
};

// A real database in a temporary directory, given to the container.
class DatabaseProvidersTest : public ::testing::Test {
protected:
    DatabaseProvidersTest()
        : db(dir.filePath(QStringLiteral("database.sqlite")), flag.accessors()),
          container({databaseProvider.overrideWithValue(&db)})
    {
        // Keeps the auto-disposed lists alive, as a screen would.
        container.value(scriptsProvider, &owner, [](const auto&) {});
        container.value(globalRulesProvider, &owner, [](const auto&) {});
    }

    void settle() { awaitTask(db.settle()); }
    // Waits for the operation's write and for the watched queries it touched: the notifiers then hold the rows.
    void run(QCoro::Task<> operation)
    {
        // The order matters: the watched queries only have something new to deliver after the
        // write, so settling first could return with the notifiers still holding the old rows.
        awaitTask(std::move(operation));
        settle();
    }

    // The rows as stored, read around the code under test.
    QList<Profile> storedProfiles() { return awaitTask(db.profilesDao().all().get()); }
    QList<Rule> storedGlobalRules() { return awaitTask(db.rulesDao().query().get()); }

    // Makes SQLite refuse every write of the table whose given text column holds value.
    void refuseWrites(const char* table, const char* column, const char* value)
    {
        // A second connection to the same file. Triggers are stored in the database itself, so
        // they also bind the client's connection, which knows nothing of them.
        SQLite::Database handle(dir.filePath(QStringLiteral("database.sqlite")).toStdString(), SQLite::OPEN_READWRITE);
        handle.setBusyTimeout(10000); // the client's connection may be reading at this moment
        for (const char* when : {"INSERT", "UPDATE"}) {
            // For "profiles", "label", "refused" the first round creates refuse_profiles_INSERT,
            // which aborts an insert whose new label is 'refused'; the second does the same for
            // updates. The name holds only table and operation, so a second call for the same
            // table would fail because the trigger already exists.
            handle.exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 WHEN NEW.%3 = '%4' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                            .arg(QLatin1String(table), QLatin1String(when), QLatin1String(column), QLatin1String(value))
                            .toStdString());
        }
    }

    // The error the operation's completion gave once its write was refused; empty when it gave none.
    QString failureOf(QCoro::Task<> operation)
    {
        QString failure;
        // awaitTask passes the task's exception on, so a refused write arrives here as a C++
        // exception carrying SQLite's message, in which the tests look for 'refused'.
        try {
            awaitTask(std::move(operation));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Settles after a failure too, so that callers can check the state once the stored rows
        // have been read again.
        settle();
        return failure;
    }

    Profiles& profiles() { return container.notifier(profilesProvider); }
    Scripts& scripts() { return container.notifier(scriptsProvider); }
    GlobalRules& globalRules() { return container.notifier(globalRulesProvider); }

    // The order of these members matters. The database needs the directory and the flag store when
    // it is built, and the container needs the database. Destruction runs backwards: the owner and
    // the container go first, then the database, and the directory last, when its file is no
    // longer in use.
    QTemporaryDir dir;
    database::testing::FlagStore flag;
    database::Database db;
    state::Container container;
    QObject owner;
};

// ---- profiles -----------------------------------------------------------------------------------------------

TEST_F(DatabaseProvidersTest, NewProfileIsAppendedAndStoredWithItsOrder)
{
    run(profiles().setAndReorder({profile(1, "a"), profile(2, "b")}));
    Profile third = profile(3, "c");
    // The two profiles before it were numbered 0 and 1, so 7 still sorts last, and the row must
    // keep the 7 rather than be renumbered to 2.
    third.order = 7;
    // Holds the task without awaiting it, so the read on the next line sees the state before
    // anything has waited for the write.
    QCoro::Task<> put = profiles().put(third);
    EXPECT_EQ(labels(container.read(profilesProvider)), QList<QString>({"a", "b", "c"})); // at once
    run(std::move(put));
    EXPECT_EQ(storedProfiles().last().order, 7);

    Profile unordered = profile(0, "z");
    run(profiles().put(unordered));
    settle();
    EXPECT_EQ(labels(storedProfiles()), QList<QString>({"a", "b", "c", "z"})); // rows without order last
    // Comparing whole profiles also catches a field that differs between state and row, which
    // comparing labels would miss.
    EXPECT_TRUE(waitUntil([this] { return container.read(profilesProvider) == storedProfiles(); }));
}

TEST_F(DatabaseProvidersTest, DuplicateLabelIsMadeUniqueInStateAndRow)
{
    run(profiles().setAndReorder({profile(1, "home")}));
    run(profiles().put(profile(2, "home")));
    // Only the inequality is checked, not the form of the new label; what matters is that state
    // and row agree on it.
    const QString label = container.read(profilesProvider).last().label;
    EXPECT_NE(label, "home");
    EXPECT_EQ(storedProfiles().last().label, label);
}

TEST_F(DatabaseProvidersTest, SetAndReorderRenumbersAndDeletesTheRest)
{
    run(profiles().setAndReorder({profile(1, "a"), profile(2, "b"), profile(3, "c")}));
    // The list given is the complete new one. Profile 2 is missing from it and loses its row,
    // while c and a are numbered by position from 0, so c gets 0 and a gets 1 although a was 0
    // before.
    run(profiles().setAndReorder({profile(3, "c"), profile(1, "a")}));
    const QList<Profile> stored = storedProfiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, 3);
    EXPECT_EQ(stored[0].order, 0);
    EXPECT_EQ(stored[1].order, 1);
}

TEST_F(DatabaseProvidersTest, DeleteOfAnUnknownIdLeavesTheList)
{
    run(profiles().setAndReorder({profile(1, "a")}));
    QObject watcher;
    int told = 0;
    // Starts watching after the list is filled, so the count covers only what the delete of the
    // unknown id causes.
    container.changes(profilesProvider, &watcher, [&told](const QList<Profile>&) { ++told; });
    run(profiles().del(42));
    settle();
    EXPECT_EQ(told, 0);
    run(profiles().del(1));
    EXPECT_TRUE(storedProfiles().isEmpty());
    EXPECT_TRUE(container.read(profilesProvider).isEmpty());
}

TEST_F(DatabaseProvidersTest, RefusedProfileWriteFailsAndLeavesTheStoredRows)
{
    run(profiles().setAndReorder({profile(1, "a")}));
    settle();
    // Planted only after the first profile is stored and settled, so that the failing write has a
    // good row to fall back to.
    refuseWrites("profiles", "label", "refused");
    // Watched rather than read after the call: a quick database may refuse and be re-read before put returns.
    QObject watcher;
    QList<qsizetype> told;
    container.changes(profilesProvider, &watcher, [&told](const QList<Profile>& list) { told.append(list.size()); });
    // The caller who awaits the task gets the error itself, with the database's text in it.
    EXPECT_TRUE(failureOf(profiles().put(profile(2, "refused"))).contains(QLatin1String("refused")));
    EXPECT_EQ(told, QList<qsizetype>({2, 1})); // changed at once, then back to the stored rows
    EXPECT_EQ(container.read(profilesProvider), storedProfiles());
    EXPECT_EQ(labels(container.read(profilesProvider)), QList<QString>({"a"}));
}

TEST_F(DatabaseProvidersTest, RefusedWriteNobodyWaitsForIsLoggedAndReread)
{
    run(profiles().setAndReorder({profile(1, "a")}));
    refuseWrites("profiles", "label", "refused");
    // Has to exist before the put: the failure may be logged at any time after it, and a line
    // written earlier would be lost.
    WarningLines warnings;
    QObject watcher;
    QList<qsizetype> told;
    container.changes(profilesProvider, &watcher, [&told](const QList<Profile>& list) { told.append(list.size()); });
    profiles().put(profile(2, "refused")); // as the screens do: nobody waits for the completion
    // The sizes tell the whole story: 2 when the profile is added at once, 1 when the refused
    // write makes the notifier read the stored rows again.
    ASSERT_TRUE(waitUntil([&told] { return told == QList<qsizetype>({2, 1}); }));
    EXPECT_EQ(container.read(profilesProvider), storedProfiles());
    // Waited for separately, so the test does not depend on whether the warning or the fresh rows
    // come first.
    ASSERT_TRUE(waitUntil([&warnings] { return !warnings.lines.isEmpty(); }));
    EXPECT_TRUE(warnings.lines.first().contains(QLatin1String("Profiles put failed: ")))
        << warnings.lines.first().toStdString();
    EXPECT_TRUE(warnings.lines.first().contains(QLatin1String("refused"))) << warnings.lines.first().toStdString();
}

// ---- scripts ------------------------------------------------------------------------------------------------

TEST_F(DatabaseProvidersTest, ScriptsArePutReplacedAndDeleted)
{
    // The scripts load asynchronously, so the list holds no data until the first query has
    // answered. The tests wait for that before they build on the list.
    ASSERT_TRUE(waitUntil([this] { return container.read(scriptsProvider).hasData(); }));
    const Script first{1, QStringLiteral("Main"), QDateTime::fromSecsSinceEpoch(1000)};
    run(scripts().put(first));
    Script renamed = first;
    renamed.label = QStringLiteral("Renamed");
    // The id is the same as before, so put replaces the script instead of adding a second one.
    run(scripts().put(renamed));
    EXPECT_EQ(scripts().value(), QList<Script>({renamed}));
    EXPECT_TRUE(scripts().isExists(QStringLiteral("Renamed")));
    // Labels are compared with regard to case, so "renamed" does not count as taken.
    EXPECT_FALSE(scripts().isExists(QStringLiteral("renamed")));

    // Deleting an id nobody has must complete without an error and leave the list usable for the
    // real delete that follows.
    run(scripts().del(99));
    run(scripts().del(1));
    settle();
    EXPECT_TRUE(waitUntil([this] { return scripts().value().isEmpty(); }));
    EXPECT_TRUE(awaitTask(db.scriptsDao().all().get()).isEmpty());
}

TEST_F(DatabaseProvidersTest, RefusedScriptWriteFailsAndLeavesTheStoredRows)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(scriptsProvider).hasData(); }));
    refuseWrites("scripts", "label", "refused");
    const Script refused{5, QStringLiteral("refused"), QDateTime::fromSecsSinceEpoch(1000)};
    // failureOf has settled the database when it returns, so the next line sees the list after the
    // refused script was taken back out.
    EXPECT_TRUE(failureOf(scripts().put(refused)).contains(QLatin1String("refused")));
    EXPECT_TRUE(scripts().value().isEmpty());
}

TEST_F(DatabaseProvidersTest, ScriptsErrorWithTheSameListTellsNobody)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(scriptsProvider).hasData(); }));
    run(scripts().put(Script{3, QStringLiteral("Main"), QDateTime::fromSecsSinceEpoch(1000)}));
    QObject watcher;
    int told = 0;
    container.changes(scriptsProvider, &watcher, [&told](const auto&) { ++told; });

    // What a failing query delivers: the error, carrying the list from before.
    const QList<Script> before = scripts().value();
    // Listeners are told by comparing lists, so an error that carries the same list wakes nobody.
    // Reading the provider still shows the error, which is where code that cares about it has to
    // look.
    scripts().setState(Scripts::Value::failed(std::make_exception_ptr(StateError(QStringLiteral("disk"))), before));
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(container.read(scriptsProvider).hasError());
    EXPECT_EQ(scripts().value(), before);
}

TEST_F(DatabaseProvidersTest, ScriptOfNoIdTouchesNoDatabase)
{
    state::Container bare; // no database given: reading it would fail
    EXPECT_EQ(awaitTask(bare.future(scriptProvider(std::nullopt))), std::nullopt);
    EXPECT_EQ(scriptProvider(std::nullopt).name(), "scriptProvider(null)");

    run(scripts().put(Script{8, QStringLiteral("x"), QDateTime::fromSecsSinceEpoch(1000)}));
    // An id with a row gives the script, and an id without one gives std::nullopt rather than an
    // error, the same answer as for no id at all.
    EXPECT_EQ(awaitTask(container.future(scriptProvider(8)))->label, "x");
    EXPECT_EQ(awaitTask(container.future(scriptProvider(9))), std::nullopt);
}

// ---- global rules -------------------------------------------------------------------------------------------

TEST_F(DatabaseProvidersTest, NewRulesGetIdsAndGoFirst)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    run(globalRules().put(rule(-1, "a.example")));
    const Rule first = globalRules().value().first();
    // The -1 must not reach the database, or a second new rule would collide with the first.
    EXPECT_NE(first.id, -1);
    // The key given to the first rule of an empty list; later keys are made relative to the
    // existing ones.
    EXPECT_EQ(first.order, "a0");

    run(globalRules().put(rule(-1, "b.example")));
    const QList<Rule> rules = globalRules().value();
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0].content, "b.example");
    // Order keys are text and compare as text, so a new rule goes first by getting a smaller key
    // than the present first one, without any other row being rewritten.
    EXPECT_LT(*rules[0].order, *rules[1].order);
    EXPECT_EQ(ids(storedGlobalRules()), ids(rules));
}

// The list a screen holds may not have loaded yet when the user adds rules: each still goes first, under a key no
// other rule has, so every load lists them in the same order.
TEST_F(DatabaseProvidersTest, RulesAddedBeforeTheListLoadsGoFirstUnderKeysOfTheirOwn)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    run(globalRules().put(rule(-1, "old.example")));
    // A second container over the same database stands for a screen just opened: its list starts
    // loading only now, while the database already holds old.example.
    state::Container fresh({databaseProvider.overrideWithValue(&db)});
    QObject holder;
    fresh.value(globalRulesProvider, &holder, [](const auto&) {});
    GlobalRules& rules = fresh.notifier(globalRulesProvider);
    // Both puts are started before either is awaited, so neither can rely on the loaded list or on
    // the other's finished write when its key is chosen.
    QCoro::Task<> first = rules.put(rule(-1, "first.example"));
    QCoro::Task<> second = rules.put(rule(-1, "second.example"));
    // Each completion is its write's; settling both containers' watches is not what this is about.
    awaitTask(std::move(first));
    awaitTask(std::move(second));

    const QList<Rule> stored = storedGlobalRules();
    QStringList contents;
    for (const Rule& r : stored) {
        contents.append(r.content.value_or(QString()));
    }
    // The newest comes first, as it would in a loaded list. The strict comparisons below also rule
    // out equal keys, which would leave the order of two rules undefined.
    EXPECT_EQ(contents, QStringList({"second.example", "first.example", "old.example"}));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_LT(*stored[0].order, *stored[1].order);
    EXPECT_LT(*stored[1].order, *stored[2].order);
}

TEST_F(DatabaseProvidersTest, EditedRuleKeepsItsPlaceAndKey)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    run(globalRules().put(rule(-1, "a.example")));
    run(globalRules().put(rule(-1, "b.example")));
    // New rules go first, so the last one is a.example, the older of the two. It keeps its real id
    // and its key, and put therefore treats it as an edit and not as a new rule to place in front.
    Rule edited = globalRules().value().last();
    edited.content = QStringLiteral("c.example");
    run(globalRules().put(edited));
    EXPECT_EQ(globalRules().value().last(), edited);
    settle();
    EXPECT_EQ(storedGlobalRules().last(), edited);
}

TEST_F(DatabaseProvidersTest, MovingTheFirstOfThreeRulesToTheEnd)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    // Added in reverse because each new rule goes to the front: c, then b, then a gives the list
    // a, b, c.
    for (const char* content : {"c", "b", "a"}) {
        run(globalRules().put(rule(-1, content)));
    }
    const QList<Rule> before = globalRules().value();
    // The second index is the place in the finished list: moving 0 to 2 turns a, b, c into b, c,
    // a, so the end of three rules is 2 and not 3.
    run(globalRules().order(0, 2));
    settle();
    ASSERT_TRUE(waitUntil([this, &before] { return globalRules().value().last().id == before[0].id; }));
    const QList<Rule> after = storedGlobalRules();
    EXPECT_EQ(ids(after), QList<qint64>({before[1].id, before[2].id, before[0].id}));
    EXPECT_GT(*after[2].order, *after[1].order);
    // Only the moved rule gets a new key, larger than c's. The other two keep theirs, so a move
    // writes one row however long the list is.
    EXPECT_EQ(after[0].order, before[1].order);
    EXPECT_EQ(after[1].order, before[2].order);
}

TEST_F(DatabaseProvidersTest, DeletingUnknownRulesChangesNothing)
{
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    run(globalRules().put(rule(-1, "a.example")));
    QObject watcher;
    int told = 0;
    container.changes(globalRulesProvider, &watcher, [&told](const auto&) { ++told; });
    // No rule has this id, so the list stays equal and the watcher must not be told.
    run(globalRules().delAll({12345}));
    settle();
    EXPECT_EQ(told, 0);
    run(globalRules().delAll({globalRules().value().first().id}));
    EXPECT_TRUE(globalRules().value().isEmpty());
    EXPECT_TRUE(storedGlobalRules().isEmpty());
}

TEST_F(DatabaseProvidersTest, AddedRulesOfAProfileFollowTheDatabase)
{
    run(profiles().setAndReorder({profile(1, "a")}));
    ASSERT_TRUE(waitUntil([this] { return container.read(globalRulesProvider).hasData(); }));
    QObject watcher;
    // Keeps the stream entry alive while the rule is written; without a listener it could be
    // disposed between the reads.
    container.value(addedRuleStreamProvider(1), &watcher, [](const auto&) {});
    EXPECT_EQ(addedRuleStreamProvider(1).name(), "addedRuleStreamProvider(1)");
    // The rule is added globally and never tied to profile 1, yet it must show up among that
    // profile's added rules through the watched query alone.
    run(globalRules().put(rule(-1, "global.example")));
    ASSERT_TRUE(waitUntil([this] { return listOf(container.read(addedRuleStreamProvider(1))).size() == 1; }));
    EXPECT_EQ(listOf(container.read(addedRuleStreamProvider(1))).first().content, "global.example");
}

} // namespace
} // namespace korvel::providers
