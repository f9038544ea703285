/*
 * Checks what becomes of an SQLite file that no longer reads: statements on it fail with one error
 * type, and recovery sets it aside and, when asked, rebuilds rows from the profile and script
 * files on disk. Each test fills a database, closes it, damages the file and then opens or
 * recovers the same path. The FlagStore outlives the Database objects of a pass, so a reopened
 * database sees the flag the first one left.
 */
#include "database/recovery.h"

#include "database/database.h"
#include "database/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::database {
namespace {

using testing::awaitTask;
using testing::Damage;

// A file that cannot be opened reads as "<missing>", so it is not mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The ASSERT macros need a void function and return from this one alone: a failed write is
// recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A database of several pages: profiles with long labels.
void fill(const QString& path, testing::FlagStore& flag)
{
    QList<Profile> profiles;
    for (qint64 id = 1; id <= 40; ++id) {
        Profile profile;
        profile.id = id;
        profile.label = QString(300, QLatin1Char('a' + id % 26));
        profiles.append(profile);
    }
    Database db(path, flag.accessors());
    awaitTask(db.restore(profiles, {}, {}, {}, {}));
    awaitTask(db.close());
}

QList<qint64> ids(const QList<Profile>& profiles)
{
    QList<qint64> out;
    for (const Profile& p : profiles) {
        out.append(p.id);
    }
    return out;
}

TEST(DamagedDatabase, EveryStatementFailsAsDamaged)
{
    for (const Damage how : {Damage::header, Damage::pages}) {
        SCOPED_TRACE(how == Damage::header ? "header" : "pages");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("database.sqlite"));
        testing::FlagStore flag;
        fill(path, flag);
        testing::damage(path, how);

        Database db(path, flag.accessors());
        // The second round asks the same connection again: the error must stay DamagedError after
        // the first failure.
        for (int statement = 0; statement < 2; ++statement) {
            EXPECT_THROW(awaitTask(db.profilesDao().all().get()), DamagedError);
        }
    }
}

TEST(DamagedDatabase, RecoveryKeepsTheDamagedFileAndRebuildsWhatHasFiles)
{
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuilt" : "afresh");
        QTemporaryDir dir;
        const QString home = dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        const AppPath paths({home, home, home, home});
        const QString path = paths.databasePath();
        testing::FlagStore flag;
        fill(path, flag);
        testing::damage(path, Damage::header);
        const QByteArray damaged = readAll(path);
        writeFile(path + QStringLiteral("-journal"), "its journal");
        // With this name taken, damagedCopyPath has to go on to .damaged.1.
        writeFile(path + QStringLiteral(".damaged"), "an earlier damaged copy");
        writeFile(paths.getProfilePath(1700000000001), "proxies: []");
        writeFile(paths.getProfilePath(Profile::accountProfileId), "proxies: []");
        // Lies among the profiles, but its name is no profile id, so the rebuild must pass over
        // it.
        writeFile(QDir(paths.profilesPath()).filePath(QStringLiteral("notes.yaml")), "not a profile");
        QDir().mkpath(paths.getProvidersRootPath());
        writeFile(paths.getScriptPath(42), "const main = (c) => c;");

        const QString copy = damagedCopyPath(path);
        EXPECT_EQ(copy, path + QStringLiteral(".damaged.1"));
        awaitTask(recoverDamaged(paths, copy, rebuild));

        EXPECT_EQ(readAll(copy), damaged);
        EXPECT_EQ(readAll(copy + QStringLiteral("-journal")), "its journal");
        EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), "an earlier damaged copy");
        // SQLite could take a journal left under the old name for the fresh database's own.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
        if (!rebuild) {
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        Database fresh(path, flag.accessors());
        const QList<Profile> profiles = awaitTask(fresh.profilesDao().all().get());
        // None of the forty filled rows return: the ids come from the two profile file names,
        // 999999 being accountProfileId.
        EXPECT_EQ(ids(profiles), QList<qint64>({999999, 1700000000001}));
        const QList<Script> scripts = awaitTask(fresh.scriptsDao().all().get());
        ASSERT_EQ(scripts.size(), 1);
        EXPECT_EQ(scripts[0].id, 42);
        EXPECT_EQ(scripts[0].label, QStringLiteral("42"));
        awaitTask(fresh.close());
    }
}

} // namespace
} // namespace korvel::database
