/*
 * Checks that replacing a file is all or nothing: after a success, an error, a full disk or a
 * killed process, the path holds one complete content. The first tests call
 * file_ext::safeWriteAsBytes directly and then look at the folder for leftovers. The kill tests
 * run a separate program that rewrites the file in rounds and announces each one on its standard
 * output. The length of one round is measured first, and then the program is killed at points
 * spread over that length.
 */
#include "util/file_ext.h"

#include "base/errors.h"
#include "base/json.h"
#include "storage/full_disk.h"
#include "storage/config_encrypt.h"
#include "write_child/payload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

namespace child = write_child;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool isPreferenceRound(const QByteArray& bytes)
{
    try {
        // Cut-off JSON and a missing "big" both throw, and both count as not whole.
        const Json doc = parseJson(bytes);
        const QString big = qstr(doc.at("big"));
        return big == child::preferenceValue(0) || big == child::preferenceValue(1);
    } catch (const std::exception&) {
        return false;
    }
}

bool isConfigRound(const QByteArray& bytes)
{
    try {
        // Decoding throws on a damaged file; one that decodes must still match one of the two
        // texts exactly.
        const QString text = decodeConfigFile(bytes);
        return text == child::configText(0) || text == child::configText(1);
    } catch (const std::exception&) {
        return false;
    }
}

// Runs the child until it announces the given round, lets it run delayUs more, then kills it.
// Gives the microseconds between the announcements of that round and the next when measureRound is set.
qint64 runAndKill(const QString& mode, const QString& path, int round, qint64 delayUs, bool measureRound = false)
{
    QProcess process;
    process.start(QStringLiteral(KORVEL_STORAGE_WRITE_CHILD), {mode, path});
    EXPECT_TRUE(process.waitForStarted(10'000));
    // The newline belongs to the pattern: without it, waiting for round 1 would also accept
    // "writing 10".
    const auto announced = [&](int r) { return QByteArray("writing ") + QByteArray::number(r) + '\n'; };
    QByteArray seen;
    QElapsedTimer clock;
    const auto waitFor = [&](int r) {
        // Output is collected over all reads, so an announcement split across two of them is
        // found, and so is one that arrived together with the previous one.
        while (!seen.contains(announced(r))) {
            if (!process.waitForReadyRead(30'000)) {
                ADD_FAILURE() << "child never reached round " << r;
                return false;
            }
            seen += process.readAllStandardOutput();
        }
        return true;
    };
    qint64 roundUs = 0;
    if (waitFor(round)) {
        clock.start();
        if (measureRound && waitFor(round + 1)) {
            roundUs = clock.nsecsElapsed() / 1000;
        }
        // Spins instead of sleeping, because the delays are fractions of one write and a sleep may
        // overshoot by more than that. The clock started when the announcement was seen.
        while (clock.nsecsElapsed() / 1000 < delayUs) {
        }
    }
    // Ends the child without giving it a chance to finish the write or tidy up.
    process.kill();
    EXPECT_TRUE(process.waitForFinished(10'000));
    return roundUs;
}

TEST(AtomicFile, ReplacesTheWholeFileAndCreatesMissingFolders)
{
    QTemporaryDir dir;
    // Neither a nor a/b exists yet; the first write has to create them.
    const QString path = dir.filePath("a/b/file.bin");
    file_ext::safeWriteAsBytes(path, "first content");
    file_ext::safeWriteAsBytes(path, "second");
    EXPECT_EQ(readAll(path), QByteArray("second"));
    // Nothing but the target may remain, so a helper file left over from the replacement would
    // fail here.
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"file.bin"});
}

TEST(AtomicFile, AFailureNamesThePathAndLeavesTheOldContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(path)); // a folder cannot be replaced by a file
    try {
        file_ext::safeWriteAsBytes(path, "x");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path)));
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(AtomicFile, AFullDiskFailsTheWriteAndKeepsTheOldContent)
{
    const QByteArray old = "the settings written before the disk filled up";
    const QByteArray next(5900, 'n');
    // The second case lets 4096 of the 5900 bytes through, so the write fails midway and not at
    // its start.
    const struct {
        const char* name;
        rlim_t room;
    } cases[] = {{"no room at all", 0}, {"room for a part", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("shared_preferences.json");
        file_ext::safeWriteAsBytes(path, old);
        QString failure;
        {
            // Lasts only for this block, so the checks after it run with normal disk space.
            const korvel::testing::FullDisk full(c.room);
            try {
                file_ext::safeWriteAsBytes(path, next);
            } catch (const FileSystemError& e) {
                failure = e.message();
            }
        }
        // Also fails when nothing was thrown, because failure is then still empty.
        EXPECT_TRUE(failure.contains(path)) << failure.toStdString();
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"shared_preferences.json"});
    }
}

struct KillMode {
    // Passed to the child as its mode and used as the name of the test instance, so it must be a
    // mode the child knows.
    const char* name;
    void (*seed)(const QString& path);
    // Judges the bytes on disk after a kill: true only for one complete content.
    bool (*isWhole)(const QByteArray& bytes);
};

// Each seed writes the content of round 0, so even a kill before the child's first finished write
// must find a whole file.
const KillMode kKillModes[] = {
    {"raw", [](const QString& p) { file_ext::safeWriteAsBytes(p, child::rawContent(0)); },
     [](const QByteArray& b) { return b == child::rawContent(0) || b == child::rawContent(1); }},
    {"prefs",
     [](const QString& p) {
         file_ext::safeWriteAsBytes(p, dumpJsonBytes(Json{{"big", child::preferenceValue(0).toStdString()}}));
     },
     &isPreferenceRound},
    {"config", [](const QString& p) { file_ext::safeWriteAsBytes(p, encodeConfigFile(child::configText(0))); },
     &isConfigRound},
};

class AtomicFileKill : public ::testing::TestWithParam<KillMode> {};

// A child process writes the file in a loop and is killed at points spread over one write, many times over; the
// file must always hold one whole round, never a torn mix.
TEST_P(AtomicFileKill, AKillDuringAWriteLeavesTheOldOrTheNewContent)
{
    constexpr int kKills = 20;
    const KillMode& mode = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("store/file");
    mode.seed(path);
    // Measures the time from the announcement of round 1 to that of round 2.
    const qint64 roundUs = runAndKill(mode.name, path, 1, 0, true);
    // A length of zero would make all the delays below zero, and each kill would hit the same
    // point.
    ASSERT_GT(roundUs, 0);
    for (int kill = 0; kill < kKills; ++kill) {
        // Moves the kill through the round in steps of a twentieth: kill 5 waits a quarter of
        // roundUs, kill 19 waits 95 percent. The round waited for switches between 1 and 2.
        runAndKill(mode.name, path, 1 + kill % 2, roundUs * kill / kKills);
        ASSERT_TRUE(mode.isWhole(readAll(path))) << "torn after kill " << kill;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, AtomicFileKill, ::testing::ValuesIn(kKillModes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel::storage
