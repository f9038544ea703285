/*
 * Runs statements and watches against a real SQLite file and checks when a watched query runs
 * again, in which order statements take effect, which thread they use and how failures surface.
 * Watches record what they deliver in a Seen. Because writes are often issued without waiting, a
 * test calls settle() before it looks at that record. The plain handle changes the file outside
 * the connection under test, to fill tables, break a row or make inserts fail.
 */
#include "database_fixture.h"

#include "database/rows.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace korvel::database::testing {
namespace {

Profile profile(qint64 id, const QString& label)
{
    Profile p;
    p.id = id;
    p.label = label;
    return p;
}

// What a watcher of a profile query saw: the labels of each event, or "error".
struct Seen {
    QList<QStringList> events;

    // The function keeps a pointer to this Seen, so the Seen must outlive the watch. The tests
    // declare it before the QueryWatch, which is therefore destroyed first.
    std::function<void(const Query<Profile>::Event&)> listener()
    {
        return [this](const Query<Profile>::Event& e) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            if (e.error) {
                events.append(QStringList{QStringLiteral("error")});
                return;
            }
            // A run without rows still appends an empty list, so it can be told from no event at
            // all.
            QStringList labels;
            for (const Profile& p : e.rows) {
                labels.append(p.label);
            }
            events.append(labels);
        };
    }
};

class ConnectionTest : public DatabaseTest {
protected:
    // The returned task is dropped: the write is issued here, and its effect is looked at after
    // settle().
    void put(const Profile& p) { db().profiles().put(toCompanion(p)); }
};

TEST_F(ConnectionTest, AWatchedQueryRunsAgainAfterEachCommitToItsTables)
{
    Seen seen;
    QueryWatch watch = db().profilesDao().all().watch(seen.listener());
    settle();
    EXPECT_EQ(seen.events, QList<QStringList>{QStringList{}});

    put(profile(1, QStringLiteral("one")));
    settle();
    EXPECT_EQ(seen.events.last(), QStringList{"one"});

    // This batch commits to scripts alone, so the watch on profiles must stay at its two events.
    Batch other;
    db().scriptsDao().setAllWithBatch(other, {Script{1, "s", QDateTime::fromSecsSinceEpoch(0)}});
    awaitTask(db().batch(other));
    settle();
    EXPECT_EQ(seen.events.size(), 2);

    // Replacing the watch with an empty one ends it; the commit to profiles that follows adds no
    // event.
    watch = QueryWatch();
    put(profile(2, QStringLiteral("two")));
    settle();
    EXPECT_EQ(seen.events.size(), 2);
}

TEST_F(ConnectionTest, WritesIssuedWithoutWaitingReachSqliteInIssueOrder)
{
    Seen seen;
    QueryWatch watch = db().profilesDao().all().watch(seen.listener());
    for (int i = 0; i < 50; ++i) {
        put(profile(1, QString::number(i)));
    }
    // In issue order this removes nothing, as row 2 does not exist yet. Run after the put below,
    // it would take "last" away again.
    db().profiles().remove(Condition::equals(QStringLiteral("id"), qint64(2)));
    put(profile(2, QStringLiteral("last")));
    settle();
    EXPECT_EQ(seen.events.last(), (QStringList{"49", "last"}));
    // Re-runs requested while one is running are folded into the next.
    EXPECT_LT(seen.events.size(), 10);
}

TEST_F(ConnectionTest, AReadQueuedBeforeAWriteIsNotDeliveredAfterIt)
{
    // The watch's first read waits in the queue when the write is issued; delivered, it would take the row away
    // again from a watcher that already shows it.
    Seen seen;
    QueryWatch watch = db().profilesDao().all().watch(seen.listener());
    put(profile(1, QStringLiteral("one")));
    settle();
    // Every event holds the row (a commit seen while the last read ran may bring one more).
    ASSERT_FALSE(seen.events.isEmpty());
    EXPECT_EQ(seen.events.count(QStringList{"one"}), seen.events.size());

    // A refused write changes nothing, and the watch still tells what is stored.
    plain().exec("CREATE TRIGGER refuse BEFORE INSERT ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Seen later;
    QueryWatch second = db().profilesDao().all().watch(later.listener());
    // The trigger aborts the insert, so the exception comes out of the awaited task.
    EXPECT_ANY_THROW(awaitTask(db().profiles().put(toCompanion(profile(2, QStringLiteral("two"))))));
    settle();
    ASSERT_FALSE(later.events.isEmpty());
    EXPECT_EQ(later.events.count(QStringList{"one"}), later.events.size());
}

TEST_F(ConnectionTest, AFailingRunIsAnEventAndTheWatchGoesOn)
{
    Seen seen;
    QueryWatch watch = db().profilesDao().all().watch(seen.listener());
    put(profile(1, QStringLiteral("one")));
    settle();
    // Row 1 now holds a text that cannot be read as a profile. The put of row 2 makes the watch
    // run again, and that run fails as a whole instead of delivering row 2 alone.
    plain().exec("UPDATE profiles SET overwrite_type = 'unknown'");
    put(profile(2, QStringLiteral("two")));
    settle();
    EXPECT_EQ(seen.events.last(), QStringList{"error"});
    // Storing row 1 again overwrites the unreadable text, so the next run delivers both rows.
    put(profile(1, QStringLiteral("one")));
    settle();
    EXPECT_EQ(seen.events.last(), (QStringList{"one", "two"}));
}

TEST_F(ConnectionTest, StatementsRunOnTheDatabaseThread)
{
    QThread* worker = awaitTask(db().connection().run({}, [](SqlSession&) { return QThread::currentThread(); }));
    EXPECT_NE(worker, qApp->thread());
    EXPECT_EQ(worker, awaitTask(db().connection().run({}, [](SqlSession&) { return QThread::currentThread(); })));
}

TEST_F(ConnectionTest, OneQueryTextRunAgainGivesEachRunExactlyItsOwnRows)
{
    // Lets the database finish its set-up, so that the scripts table exists when the plain handle
    // fills it.
    settle();
    plain().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                 "INSERT INTO scripts SELECT i, 's' || i, 0 FROM n");
    // The SQL text stays the same and the bound limit changes, so anything left over from the run
    // before would show as extra or missing rows. With failAtLast the mapper throws at the last
    // id, after the earlier rows were read.
    const auto idsUpTo = [this](qint64 last, bool failAtLast) {
        return get(Query<qint64>(db().connection(), {QStringLiteral("scripts")},
                                 QStringLiteral("SELECT \"id\" FROM \"scripts\" WHERE \"id\" <= ? ORDER BY \"id\""),
                                 {last}, [last, failAtLast](Row& row) {
                                     const qint64 id = row.integer("id");
                                     if (failAtLast && id == last) {
                                         throw StateError(QStringLiteral("bad row"));
                                     }
                                     return id;
                                 }));
    };
    // Larger, far smaller, empty and larger again than the run before; a run that fails half-way between.
    const struct {
        qint64 last;
        bool failAtLast;
    } runs[] = {{500, false}, {3, false}, {0, false}, {501, false}, {300, true}, {600, false}, {599, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(QStringLiteral("up to %1%2").arg(run.last).arg(run.failAtLast ? " failing" : "").toStdString());
        if (run.failAtLast) {
            EXPECT_THROW(idsUpTo(run.last, true), StateError);
            continue;
        }
        // After the run of 500, the limit 3 must give 1, 2, 3 with a capacity of at most 2 * 3 + 1
        // = 7. The limit 0 gives an empty list, with a bound of 1.
        const QList<qint64> ids = idsUpTo(run.last, false);
        ASSERT_EQ(ids.size(), run.last);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            ASSERT_EQ(ids[i], i + 1);
        }
        // A small result after a large one holds no room for the large one.
        EXPECT_LE(ids.capacity(), 2 * ids.size() + 1);
    }
}

TEST_F(ConnectionTest, AWriteRefusedOnceSucceedsOnceTheCauseIsGone)
{
    settle();
    // What a full disk does to an insert, then the room made again.
    plain().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON scripts BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
        "END");
    const auto insert = [this](qint64 id) {
        return awaitTask(db().connection().run({QStringLiteral("scripts")}, [id](SqlSession& session) {
            return session.execute(QStringLiteral("INSERT INTO \"scripts\" VALUES (?, 's', 0)"), {id});
        }));
    };
    EXPECT_THROW(insert(1), std::exception);
    plain().exec("DROP TRIGGER refuse");
    EXPECT_EQ(insert(1), 1);
    // The result is 1 for id 2 as well: it counts changed rows and is not the row id.
    EXPECT_EQ(insert(2), 1);
}

TEST_F(ConnectionTest, AFileThatCannotOpenFailsEveryStatementAndEveryWatch)
{
    // A directory at the file's path keeps SQLite from opening it. It has to be there before the
    // first db().
    ASSERT_TRUE(QDir().mkpath(path()));
    Seen seen;
    QueryWatch watch = db().profilesDao().all().watch(seen.listener());
    EXPECT_THROW(get(db().scriptsDao().all()), SQLite::Exception);
    EXPECT_THROW(get(db().profilesDao().all()), SQLite::Exception);
    settle();
    EXPECT_EQ(seen.events, QList<QStringList>{QStringList{"error"}});
    EXPECT_EQ(flag.writes, 0);
}

TEST_F(ConnectionTest, ClosingEndsTheDatabaseForGood)
{
    // No statement has run yet, and closing must not create the file either.
    awaitTask(db().close());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_THROW(get(db().profilesDao().all()), StateError);
}

} // namespace
} // namespace korvel::database::testing
