/*
 * Checks how application file locations are built from a set of base directories, and how the file
 * helpers write, copy and delete. Most path tests hand in made-up directories such as "/h" and
 * compare the resulting strings, while one asks for the platform's real directories with the
 * environment changed around the call. The file helper tests work in a temporary directory made
 * afresh for the test, and read results back through Qt instead of through the helpers under test.
 */
#include "util/app_path.h"
#include "util/file_ext.h"

#include "base/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

TEST(AppPath, Layout)
{
    const AppPath path({QStringLiteral("/h"), QStringLiteral("/d"), QStringLiteral("/t/"), QStringLiteral("/x")});
    EXPECT_EQ(path.homeDirPath(), native(QStringLiteral("/h")));
    EXPECT_EQ(path.configFilePath(), native(QStringLiteral("/h/config.yaml")));
    EXPECT_EQ(path.databasePath(), native(QStringLiteral("/h/database.sqlite")));
    EXPECT_EQ(path.sharedPreferencesPath(), native(QStringLiteral("/h/shared_preferences.json")));
    EXPECT_EQ(path.lockFilePath(), native(QStringLiteral("/h/Korvel.lock")));
    EXPECT_EQ(path.getProfilePath(123), native(QStringLiteral("/h/profiles/123.yaml")));
    EXPECT_EQ(path.getProvidersRootPath(), native(QStringLiteral("/h/profiles/providers")));
    EXPECT_EQ(path.getScriptPath(123), native(QStringLiteral("/h/scripts/123.js")));
    EXPECT_EQ(path.downloadDirPath(), native(QStringLiteral("/d")));
    EXPECT_EQ(path.corePath(), native(QStringLiteral("/x/KorvelCore") + AppPath::executableExtension()));
    EXPECT_EQ(path.helperPath(), native(QStringLiteral("/x/KorvelHelperService") + AppPath::executableExtension()));

    // The temp base was given as "/t/", so a trailing slash must still lead to the directory "/t".
    // The file name may not be constant, since two calls in a row have to differ, and just its
    // "temp" prefix is fixed.
    const QString a = path.tempFilePath();
    const QString b = path.tempFilePath();
    EXPECT_NE(a, b);
    for (const QString& temp : {a, b}) {
        EXPECT_EQ(QFileInfo(temp).dir().path(), QStringLiteral("/t"));
        EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral("temp")));
    }
}

TEST(AppPath, ExecutablePathsNeedNoHome)
{
    // The home directory is left null. Core and helper paths hang off the executable directory, so
    // the core path still resolves, while a path below home throws StateError instead of giving a
    // relative one.
    const AppPath path({{}, QStringLiteral("/d"), QStringLiteral("/t"), QStringLiteral("/x")});
    EXPECT_FALSE(path.corePath().isEmpty());
    EXPECT_THROW(path.configFilePath(), StateError);
}

TEST(AppPath, HomeIsThePerUserApplicationDataFolder)
{
    QTemporaryDir data;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The variable has to be set before platformDirs() runs and is put back straight after it. The
    // result is kept in dirs, so the checks below no longer depend on the environment.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const AppPath::Dirs dirs = AppPath::platformDirs();
    qputenv("XDG_DATA_HOME", saved);

    QString expected = data.path();
    // An empty organization name adds no segment: with organization "o" and application "p" the
    // folder is <data>/o/p, without one it is <data>/p.
    if (!QCoreApplication::organizationName().isEmpty()) {
        expected += u'/' + QCoreApplication::organizationName();
    }
    expected += u'/' + QCoreApplication::applicationName();
    EXPECT_EQ(dirs.home, expected);
    EXPECT_EQ(dirs.executableDir, QCoreApplication::applicationDirPath());
}

class FileExtTest : public ::testing::Test {
protected:
    QString at(const QString& relative) const { return _dir.filePath(relative); }
    QTemporaryDir _dir;
};

TEST_F(FileExtTest, WriteCreatesParentsAndReplaces)
{
    const QString file = at(QStringLiteral("a/b/c.txt"));
    file_ext::safeWriteAsString(file, QStringLiteral("first, longer text"));
    // The second text is shorter than the first, so a write that did not replace the whole content
    // would leave the old tail behind the two UTF-8 bytes C3 BC.
    file_ext::safeWriteAsString(file, QStringLiteral("ü"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xC3\xBC"));
    EXPECT_EQ(QDir(at(QStringLiteral("a/b"))).entryList(QDir::Files).size(), 1); // nothing left behind
}

TEST_F(FileExtTest, Delete)
{
    EXPECT_NO_THROW(file_ext::safeDelete(at(QStringLiteral("missing"))));
    file_ext::safeWriteAsBytes(at(QStringLiteral("d/f")), "x");
    // A folder with content is refused unless the second argument asks for a recursive delete. The
    // missing path above is simply no error.
    EXPECT_THROW(file_ext::safeDelete(at(QStringLiteral("d"))), FileSystemError);
    file_ext::safeDelete(at(QStringLiteral("d")), true);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("d"))));
}

TEST_F(FileExtTest, Copy)
{
    file_ext::safeWriteAsBytes(at(QStringLiteral("src")), "data");
    file_ext::safeCopy(at(QStringLiteral("src")), at(QStringLiteral("x/y/dst")));
    QFile copied(at(QStringLiteral("x/y/dst")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("data"));

    // Copying from a missing source does not throw, and it leaves no target behind.
    file_ext::safeCopy(at(QStringLiteral("p/missing")), at(QStringLiteral("q/target")));
    EXPECT_EQ(QFileInfo(at(QStringLiteral("p/missing"))).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("q/target"))));
}

} // namespace
} // namespace korvel
