// The home folder kept to its owner on Linux: what the client writes there from now on, and what an older version
// left open to others.

#include "util/app_path.h"

#include "util/file_ext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvel {
namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 07777;
}

void make(const QString& path, mode_t mode, const QByteArray& content = "x")
{
    file_ext::safeWriteAsBytes(path, content);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The file-creation mask is the process's: each test puts back what it found.
class AppPathHomeTest : public ::testing::Test {
protected:
    AppPathHomeTest() : _mask(::umask(022)) {}
    ~AppPathHomeTest() override { ::umask(_mask); }

    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("data/Korvel"));
    const AppPath paths{{home, root.path(), root.path(), root.path()}};

private:
    const mode_t _mask;
};

TEST_F(AppPathHomeTest, ANewHomeAndWhatIsWrittenThereAreTheOwnersOnly)
{
    paths.prepareHome();
    EXPECT_EQ(modeOf(home), 0700u);
    file_ext::safeWriteAsBytes(paths.sharedPreferencesPath(), "{}");
    file_ext::safeWriteAsBytes(paths.getProfilePath(1), "proxies: []");
    EXPECT_EQ(modeOf(paths.sharedPreferencesPath()), 0600u);
    EXPECT_EQ(modeOf(paths.profilesPath()), 0700u);
    EXPECT_EQ(modeOf(paths.getProfilePath(1)), 0600u);
}

TEST_F(AppPathHomeTest, AHomeLeftOpenToOthersIsClosedWithAllItHolds)
{
    ASSERT_TRUE(QDir().mkpath(paths.profilesPath()));
    make(paths.sharedPreferencesPath(), 0644);
    make(paths.getProfilePath(7), 0664);
    make(QDir(home).filePath(QStringLiteral("tool")), 0755);
    make(paths.databasePath(), 0400);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(paths.profilesPath()).constData(), 0775), 0);
    // A link to a file that is not the client's: the file keeps its mode.
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    make(outside, 0644);
    ASSERT_TRUE(QFile::link(outside, QDir(home).filePath(QStringLiteral("link"))));

    paths.prepareHome();
    EXPECT_EQ(modeOf(home), 0700u);
    EXPECT_EQ(modeOf(paths.profilesPath()), 0700u);
    EXPECT_EQ(modeOf(paths.sharedPreferencesPath()), 0600u);
    EXPECT_EQ(modeOf(paths.getProfilePath(7)), 0600u);
    EXPECT_EQ(modeOf(QDir(home).filePath(QStringLiteral("tool"))), 0700u);
    EXPECT_EQ(modeOf(paths.databasePath()), 0400u) << "rights of the owner stay as they were";
    EXPECT_EQ(modeOf(outside), 0644u);
}

} // namespace
} // namespace korvel
