#include "app/application.h"

#include "app/global_state.h"
#include "async/clock.h"
#include "database/database.h"
#include "panel/api_service.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"
#include "util/common_print.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace korvel::app {
namespace {

ApplicationOptions optionsIn(const QTemporaryDir& home, Clock& clock)
{
    ApplicationOptions options;
    options.dirs = {home.filePath(QStringLiteral("home")), home.path(), home.path(), home.path()};
    options.clock = &clock;
    return options;
}

TEST(Application, MadeWithoutTouchingAFileAndWiredTogether)
{
    QTemporaryDir home;
    ManualClock clock;
    {
        Application application(optionsIn(home, clock));
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral("home"))).exists());
        EXPECT_EQ(&application.clock(), &clock);
        EXPECT_EQ(&application.api().config(), &application.configService());
        EXPECT_EQ(application.preferences().filePath(), application.paths().sharedPreferencesPath());
        EXPECT_TRUE(application.paths().sharedPreferencesPath().startsWith(home.filePath(QStringLiteral("home"))));
    }
    // Nothing it made is left running: a second one over the same home works the same.
    Application again(optionsIn(home, clock));
    EXPECT_EQ(&again.clock(), &clock);
}

TEST(Application, ItsServicesWorkOverTheGivenHome)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("home"))));
    ManualClock clock;
    Application application(optionsIn(home, clock));

    EXPECT_TRUE(testing::awaitTask(application.preferences().setString(QStringLiteral("k"), QStringLiteral("v"))));
    EXPECT_TRUE(QFile::exists(application.paths().sharedPreferencesPath()));
    testing::awaitTask(application.database().profilesDao().setAll({}));
    EXPECT_TRUE(QFile::exists(application.paths().databasePath()));
}

// What the client writes in its home (preferences, encrypted entries, the database with its journal, the core's
// files) no other account of the machine may read.
TEST(Application, EverythingItWritesInItsHomeIsTheOwnersOnly)
{
    const mode_t mask = ::umask(022);
    QTemporaryDir home;
    ManualClock clock;
    ApplicationOptions options = optionsIn(home, clock);
    AppPath(options.dirs).prepareHome();
    {
        Application application(std::move(options));
        EXPECT_TRUE(testing::awaitTask(application.preferences().setString(QStringLiteral("k"), QStringLiteral("v"))));
        EXPECT_TRUE(testing::awaitTask(
            application.securePreferences().setString(QStringLiteral("auth_token"), QStringLiteral("token"))));
        testing::awaitTask(application.database().profilesDao().setAll({}));
        testing::awaitTask(storage::writeEncryptedConfigFile(application.paths().getProfilePath(1),
                                                             QStringLiteral("mixed-port: 7890\n")));
        QStringList open;
        QDirIterator entries(application.paths().homeDirPath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        int files = 0;
        while (entries.hasNext()) {
            const QString path = entries.next();
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
                // A temporary file renamed into place since it was listed: gone, nobody reads it.
                ASSERT_EQ(errno, ENOENT) << path.toStdString();
                continue;
            }
            files += S_ISREG(info.st_mode) ? 1 : 0;
            if ((info.st_mode & 077) != 0) {
                open << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 0777, 0, 8);
            }
        }
        EXPECT_GE(files, 3);
        EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
    }
    ::umask(mask);
}

// The global state is the log's sink while the application lives; a line logged after it is gone reaches
// nobody (no freed sink is called).
TEST(Application, LogLinesAfterItIsGoneReachNobody)
{
    QTemporaryDir home;
    ManualClock clock;
    auto application = std::make_unique<Application>(optionsIn(home, clock));
    application->globalState().setAttached();
    application.reset();
    CommonPrint::log(QStringLiteral("after the application"));
    QCoreApplication::processEvents();
}

} // namespace
} // namespace korvel::app
