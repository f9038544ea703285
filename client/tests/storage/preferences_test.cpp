/*
 * Exercises the preference store against real files: what it loads, what it writes and what it
 * does when either fails. Calls return tasks that the tests either await one by one or collect, to
 * have several under way at once. Results are checked twice over, through the store's own answers
 * and by reading the file from outside or opening a second store on it. Failures are made with
 * real means: folders that occupy names, a limit on file size, and a plain file in the place of a
 * folder.
 */
#include "storage/preferences.h"

#include "base/json.h"

#include "storage/damaged_copies.h"
#include "storage/full_disk.h"
#include "support/event_wait.h"
#include "util/file_ext.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace korvel::storage {
namespace {

using korvel::testing::awaitTask;

// Gives each test a folder of its own, so stores opened on path() within one test share a file and
// those of different tests do not.
class PreferencesTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath("shared_preferences.json"); }

    // Replaces the whole file. The ASSERT leaves this helper alone and not the test that called
    // it; the bytes are flushed when `file` goes out of scope, before a store is opened on them.
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    Json fileDocument() const
    {
        QFile file(path());
        // A missing file gives a null document, which equals none of the objects the tests expect.
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }

    QTemporaryDir _dir;
};

TEST_F(PreferencesTest, ANewInstallationIsAnEmptyStoreOfVersionZero)
{
    Preferences prefs(path());
    EXPECT_TRUE(awaitTask(prefs.isInit()));
    EXPECT_EQ(awaitTask(prefs.getVersion()), 0);
    EXPECT_EQ(awaitTask(prefs.getConfigMap()), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.getString("email")), std::nullopt);
    EXPECT_TRUE(awaitTask(prefs.keys()).isEmpty());
    // Loading and reading must not create the file; that is left to the first write.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesTest, TypedValuesSurviveARestartAndOtherTypesReadAsNone)
{
    {
        Preferences prefs(path());
        EXPECT_TRUE(awaitTask(prefs.setString("text", "naïve ✓")));
        EXPECT_TRUE(awaitTask(prefs.setBool("flag", true)));
        // Far above 2^31, so a value cut down to 32 bits on its way through the file would show.
        EXPECT_TRUE(awaitTask(prefs.setInt("last_token_refresh_at", 1'717'171'717'171)));
        EXPECT_TRUE(awaitTask(prefs.setVersion()));
        EXPECT_TRUE(awaitTask(prefs.setString("gone", "x")));
        EXPECT_TRUE(awaitTask(prefs.remove("gone")));
    }
    // A second store with no memory of the first, so what it answers has come from the file.
    Preferences prefs(path());
    EXPECT_EQ(awaitTask(prefs.getString("text")), QStringLiteral("naïve ✓"));
    EXPECT_EQ(awaitTask(prefs.getBool("flag")), true);
    EXPECT_EQ(awaitTask(prefs.getInt("last_token_refresh_at")), 1'717'171'717'171);
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
    EXPECT_EQ(awaitTask(prefs.getString("gone")), std::nullopt);
    // A value of another type is neither converted nor an error: it reads as if the key were
    // absent.
    EXPECT_EQ(awaitTask(prefs.getBool("text")), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.getString("flag")), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.getInt("text")), std::nullopt);
    // The keys come in the order they were first set, and the removed one leaves no gap or trace.
    EXPECT_EQ(awaitTask(prefs.keys()), (QStringList{"text", "flag", "last_token_refresh_at", "version"}));
}

TEST_F(PreferencesTest, AWriteIssuedDuringTheLoadLandsAfterItAndIsVisible)
{
    writeFile(R"({"kept": "old"})");
    Preferences prefs(path());
    // Neither task is awaited yet, so both calls are made before the load is known to be over. Had
    // the write not waited for it, "kept" would be missing from the file or "early" from the
    // store.
    auto write = prefs.setString("early", "value");
    auto read = prefs.getString("early");
    EXPECT_TRUE(awaitTask(std::move(write)));
    EXPECT_EQ(awaitTask(std::move(read)), QStringLiteral("value"));
    EXPECT_EQ(fileDocument(), Json::parse(R"({"kept": "old", "early": "value"})"));
}

TEST_F(PreferencesTest, WritesInFlightAreCoalescedAndTheFileEndsWithTheLastValues)
{
    Preferences prefs(path());
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 50; ++i) {
        // Fifty writes over five keys: k0 is set by i = 0, 5, ... 45 and k4 by 4, 9, ... 49, so
        // the last values are 45 to 49.
        writes.push_back(prefs.setInt(QStringLiteral("k%1").arg(i % 5), i));
    }
    for (auto& write : writes) {
        // A write whose value was overtaken by a later one still has to report success.
        EXPECT_TRUE(awaitTask(std::move(write)));
    }
    EXPECT_EQ(fileDocument(), Json::parse(R"({"k0": 45, "k1": 46, "k2": 47, "k3": 48, "k4": 49})"));
}

TEST_F(PreferencesTest, AStoreThatGoesWithWritesQueuedLeavesTheNewestDocument)
{
    std::vector<QCoro::Task<bool>> writes;
    {
        Preferences prefs(path());
        // The load is finished first, so the writes below are held up by one another and not by
        // it.
        ASSERT_TRUE(awaitTask(prefs.isInit()));
        for (int i = 0; i < 20; ++i) {
            // Twenty writes over four keys end with 16 to 19. The tasks are kept outside the block
            // and so outlive the store, which has to bring the newest values to disk as it goes.
            writes.push_back(prefs.setInt(QStringLiteral("k%1").arg(i % 4), i));
        }
    }
    EXPECT_EQ(fileDocument(), Json::parse(R"({"k0": 16, "k1": 17, "k2": 18, "k3": 19})"));
    // The writes that were waiting end without touching the store that has gone.
    for (auto& write : writes) {
        // The result is left unchecked; what counts is that the task ends at all.
        awaitTask(std::move(write));
    }
}

TEST_F(PreferencesTest, AnUnreadableFileIsMovedAsideBesideEarlierCopiesAndTheStoreStartsEmpty)
{
    // A text that breaks off, valid JSON that is no object, and an empty file. The last counts as
    // damaged, unlike a missing file, which is a new installation.
    const QList<QByteArray> damaged = {"{\"config\": \"trunc", "[1, 2]", QByteArray()};
    const QStringList copies = {path() + ".corrupt", path() + ".corrupt.1", path() + ".corrupt.2"};
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(damaged[i].toStdString());
        writeFile(damaged[i]);
        Preferences prefs(path());
        EXPECT_TRUE(awaitTask(prefs.isInit()));
        EXPECT_TRUE(awaitTask(prefs.keys()).isEmpty());
        // The names are taken in turn: the first copy has no number, and the next ones get .1 and
        // .2 because the earlier copies are still there.
        EXPECT_EQ(awaitTask(prefs.damagedCopy()), copies[i]);
        // Shows that the store can be written after the move. It also leaves a readable file,
        // which the next round overwrites and the last check below opens.
        EXPECT_TRUE(awaitTask(prefs.setBool("after", true)));
    }
    // Every damaged copy stays, byte for byte; a readable file has none.
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        QFile copy(copies[i]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), damaged[i]);
    }
    Preferences whole(path());
    EXPECT_EQ(awaitTask(whole.damagedCopy()), std::nullopt);
}

TEST_F(PreferencesTest, AFileThatCannotBeMovedAsideLeavesTheStoreUnavailable)
{
    writeFile("not json");
    // With a folder on each name a copy could take, the damaged file has nowhere to go.
    ASSERT_TRUE(korvel::testing::takeEveryDamagedCopyName(path()));
    Preferences prefs(path());
    EXPECT_FALSE(awaitTask(prefs.isInit()));
    EXPECT_EQ(awaitTask(prefs.getString("a")), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.getVersion()), 0);
    // Writes are refused and not kept in memory alone: one that went through would replace the
    // damaged file, the last copy of the user's data.
    EXPECT_FALSE(awaitTask(prefs.setString("a", "b")));
    EXPECT_FALSE(awaitTask(prefs.setBool("a", true)));
    EXPECT_FALSE(awaitTask(prefs.setInt("a", 1)));
    EXPECT_FALSE(awaitTask(prefs.remove("a")));
    // Gives no result to check, so the unchanged bytes at the end are what shows that it did
    // nothing.
    awaitTask(prefs.clearPreferences());
    EXPECT_TRUE(awaitTask(prefs.keys()).isEmpty());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not json"));
}

TEST_F(PreferencesTest, ConfigDocumentsReadOnlyAsJsonObjects)
{
    Preferences prefs(path());
    // The text is stored as a string in every case, so setting it succeeds; whether it is a JSON
    // object matters when it is read as a document.
    const struct {
        const char* stored;
        std::optional<Json> expected;
    } cases[] = {
        {R"({"themeProps": {"fontFamily": "system"}})", Json::parse(R"({"themeProps": {"fontFamily": "system"}})")},
        {"[1, 2, 3]", std::nullopt},
        {"{\"broken\": ", std::nullopt},
        {"\"text\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(awaitTask(prefs.setString("config", c.stored)));
        ASSERT_TRUE(awaitTask(prefs.setString("clash_config", c.stored)));
        EXPECT_EQ(awaitTask(prefs.getConfigMap()), c.expected);
        EXPECT_EQ(awaitTask(prefs.getClashConfigMap()), c.expected);
    }
    // Not even text this time: the type is wrong before any parsing could begin.
    ASSERT_TRUE(awaitTask(prefs.setBool("config", true)));
    EXPECT_EQ(awaitTask(prefs.getConfigMap()), std::nullopt);
    awaitTask(prefs.clearClashConfig());
    EXPECT_EQ(awaitTask(prefs.getString("clash_config")), std::nullopt);
}

TEST_F(PreferencesTest, ClearingKeepsTheFormatVersion)
{
    Preferences prefs(path());
    ASSERT_TRUE(awaitTask(prefs.setString("auth_token", "enc1:abc")));
    ASSERT_TRUE(awaitTask(prefs.setString("config", "{}")));
    awaitTask(prefs.clearPreferences());
    EXPECT_EQ(awaitTask(prefs.keys()), QStringList{"version"});
    // No version was set here, so clearing puts the current one in by itself. Without it the
    // emptied store would read as version 0, that of a store still to be migrated.
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
    EXPECT_EQ(fileDocument(), Json::parse(R"({"version": 1})"));
}

TEST_F(PreferencesTest, AFullDiskKeepsTheFileAndIsToldOncePerRunOfFailures)
{
    Preferences prefs(path());
    ASSERT_TRUE(awaitTask(prefs.setString("theme", "dark")));
    QStringList told;
    prefs.setWriteFailureHandler([&told](const QString& reason) { told << reason; });
    {
        // With a room of 0 no file can grow by a single byte. The block ends before the checks
        // that follow, so the limit is lifted by then.
        const korvel::testing::FullDisk full(0);
        EXPECT_FALSE(awaitTask(prefs.setString("theme", "light")));
        EXPECT_FALSE(awaitTask(prefs.setString("window", "wide")));
    }
    // Two writes failed in a row, but the second belongs to the same run and is not reported
    // again.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(path())) << told[0].toStdString();
    EXPECT_EQ(fileDocument(), Json::parse(R"({"theme": "dark"})"));
    // The failed values live on in `prefs` but never reached the disk, so a fresh store still
    // finds "dark".
    Preferences restarted(path());
    EXPECT_EQ(awaitTask(restarted.getString("theme")), "dark");

    // With room again the next write carries every change; a new failure after it is told again.
    ASSERT_TRUE(awaitTask(prefs.setString("locale", "ja")));
    // "light" and "wide" are here although their writes gave false: a failed write keeps its
    // change in memory, and the next one that succeeds saves the whole document.
    EXPECT_EQ(fileDocument(), Json::parse(R"({"theme": "light", "window": "wide", "locale": "ja"})"));
    {
        const korvel::testing::FullDisk full(0);
        EXPECT_FALSE(awaitTask(prefs.setString("locale", "en")));
    }
    // The success in between ended the first run of failures, so this one counts as new.
    EXPECT_EQ(told.size(), 2);
}

TEST_F(PreferencesTest, TheCopiesOfWritesAKillInterruptedAreRemovedAtStartAndNothingElse)
{
    writeFile(R"({"theme": "dark"})");
    QDir dir(_dir.path());
    QTemporaryDir outside;
    // Bears a name that would be removed in the store's own folder, so it is the place, and not
    // the name, that must protect it.
    const QString outsideFile = QDir(outside.path()).filePath("shared_preferences.json.tmp-abc");
    QFile(outsideFile).open(QIODevice::WriteOnly);
    struct Case {
        QString name;
        enum { file, folder, link } kind;
        bool removed;
    };
    // The first name comes from the function that makes such paths, which ties the pattern to the
    // names in real use. The ending must be a lower-case base-36 number that fits 64 bits: one
    // more digit, capitals, nothing at all or a further extension keep the file. So do another
    // base name, a folder and a link.
    const QList<Case> cases{
        {QFileInfo(file_ext::tempPathFor(path())).fileName(), Case::file, true},
        {"shared_preferences.json.tmp-0", Case::file, true},
        {"shared_preferences.json.tmp-3w5e11264sgsf", Case::file, true}, // 2^64 - 1
        {"shared_preferences.json.tmp-", Case::file, false},
        {"shared_preferences.json.tmp-3w5e11264sgsf0", Case::file, false},
        {"shared_preferences.json.tmp-ABC", Case::file, false},
        {"shared_preferences.json.tmp-abc.bak", Case::file, false},
        {"shared_preferences.json.corrupt", Case::file, false},
        {"other.json.tmp-abc", Case::file, false},
        {"xshared_preferences.json.tmp-abc", Case::file, false},
        {"shared_preferences.json.tmp-dir", Case::folder, false},
        {"shared_preferences.json.tmp-link", Case::link, false},
    };
    for (const Case& c : cases) {
        const QString full = dir.filePath(c.name);
        if (c.kind == Case::folder) {
            ASSERT_TRUE(dir.mkdir(c.name));
        } else if (c.kind == Case::link) {
            ASSERT_TRUE(QFile::link(outsideFile, full));
        } else {
            QFile leftover(full);
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
            leftover.write("{\"half\":");
        }
    }
    {
        Preferences prefs(path());
        // Issued during the load: the clean-up is over before this write makes its copy.
        EXPECT_TRUE(awaitTask(prefs.setString("locale", "ja")));
        EXPECT_EQ(awaitTask(prefs.getString("theme")), "dark");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // exists() looks through a link at its target, so isSymLink() is asked as well: a link
        // whose target had been deleted would otherwise pass for removed.
        EXPECT_EQ(QFileInfo(dir.filePath(c.name)).exists() || QFileInfo(dir.filePath(c.name)).isSymLink(), !c.removed);
    }
    EXPECT_TRUE(QFile::exists(outsideFile)) << "a link is not followed";
    EXPECT_EQ(fileDocument(), Json::parse(R"({"theme": "dark", "locale": "ja"})"));
}

TEST_F(PreferencesTest, AFailedWriteGivesFalse)
{
    // A plain file where the store's folder should be.
    QFile blocker(_dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocked" is a file, so no folder can be made there and no write can succeed.
    Preferences prefs(_dir.filePath("blocked/shared_preferences.json"));
    // The load itself succeeds, since a path with no file is an empty store; the trouble shows at
    // the first write.
    EXPECT_TRUE(awaitTask(prefs.isInit()));
    EXPECT_FALSE(awaitTask(prefs.setString("a", "b")));
}

} // namespace
} // namespace korvel::storage
