/*
 * Derives the client's paths from four base folders fixed at construction. platformDirs() asks Qt
 * for them, the constructor stores them with native separators, and the accessors join fixed names
 * onto them on request. Paths below the home folder go through homeDirPath(), so they throw when
 * that folder is unknown, while download, temporary and executable paths do not depend on it.
 * prepareHome() is the step that changes the system, and it has to run before anything is written
 * to the home folder.
 */
#include "util/app_path.h"

#include "base/errors.h"
#include "util/common_print.h"
#include "util/file_ext.h"
#include "util/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace korvel {

QString joinPath(const QString& a, const QString& b)
{
    // An empty a gives b unchanged, hence a relative path. A forward slash counts as an ending on
    // Windows too, where the separator itself is a backslash.
    if (a.isEmpty() || a.endsWith(QDir::separator()) || a.endsWith(QLatin1Char('/'))) {
        return a + b;
    }
    return a + QDir::separator() + b;
}

AppPath::Dirs AppPath::platformDirs()
{
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) {
        downloads = QDir::homePath();
    }
    // Qt builds the data folder from the application's names and finds the executable through
    // QCoreApplication, so the application object must be set up first.
    return {
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        downloads,
        QDir::tempPath(),
        QCoreApplication::applicationDirPath(),
    };
}

AppPath::AppPath(Dirs dirs)
    : _dirs{QDir::toNativeSeparators(dirs.home), QDir::toNativeSeparators(dirs.downloads),
            QDir::toNativeSeparators(dirs.temp), QDir::toNativeSeparators(dirs.executableDir)}
{
}

QString AppPath::homeDirPath() const
{
    // Without this check joinPath would return a bare "config.yaml", which resolves against the
    // working directory.
    if (_dirs.home.isEmpty()) {
        throw StateError(QStringLiteral("The platform names no application data folder"));
    }
    return _dirs.home;
}

#ifndef Q_OS_WIN
namespace {

// Takes the rights of group and others from path; false when that fails. Links are left alone: their own mode
// means nothing, and what they point at may not be the client's.
bool restrictToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        return false;
    }
    // 077 covers the rights of group and others: 0644 leaves 044 and needs the change, 0600 leaves
    // 0 and is done.
    if (S_ISLNK(info.st_mode) || (info.st_mode & 077) == 0) {
        return true;
    }
    // Keeps the owner's rights and the special bits, so 0755 becomes 0700 and 0644 becomes 0600.
    return ::chmod(name.constData(), info.st_mode & 07700) == 0;
}

} // namespace
#endif

void AppPath::prepareHome() const
{
    const QString home = homeDirPath();
#ifndef Q_OS_WIN
    ::umask(077);
#endif
    if (!QDir().mkpath(home)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), home, QStringLiteral("mkpath failed"));
    }
#ifndef Q_OS_WIN
    struct stat info {};
    // A folder just made under the mask above is already 0700 and returns here, which spares
    // ordinary starts the walk through its content.
    if (::stat(QFile::encodeName(home).constData(), &info) != 0 || (info.st_mode & 077) == 0) {
        return;
    }
    // An older version left the folder open to others: everything in it was made with their rights.
    int refused = 0;
    QDirIterator entries(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        refused += restrictToOwner(entries.next()) ? 0 : 1;
    }
    // The home folder comes last because its open mode is what triggers the walk: a run
    // interrupted earlier leaves it open, and the next start repeats the work.
    refused += restrictToOwner(home) ? 0 : 1;
    if (refused > 0) {
        CommonPrint::log(QStringLiteral("%1 entries of the data folder could not be made owner-only").arg(refused),
                         LogLevel::warning);
    }
#endif
}

QString AppPath::configFilePath() const { return joinPath(homeDirPath(), QStringLiteral("config.yaml")); }
QString AppPath::databasePath() const { return joinPath(homeDirPath(), QStringLiteral("database.sqlite")); }

QString AppPath::sharedPreferencesPath() const
{
    return joinPath(homeDirPath(), QStringLiteral("shared_preferences.json"));
}

QString AppPath::lockFilePath() const { return joinPath(homeDirPath(), QStringLiteral("Korvel.lock")); }
QString AppPath::entryKeyPath() const { return joinPath(homeDirPath(), QStringLiteral("entries.key")); }
QString AppPath::profilesPath() const { return joinPath(homeDirPath(), QStringLiteral("profiles")); }

QString AppPath::getProfilePath(qint64 id) const
{
    // Id 42 gives "42.yaml"; the suffix keeps profile files apart from the "providers" folder
    // beside them.
    return joinPath(profilesPath(), QString::number(id) + QStringLiteral(".yaml"));
}

QString AppPath::getProvidersRootPath() const { return joinPath(profilesPath(), QStringLiteral("providers")); }
QString AppPath::scriptsDirPath() const { return joinPath(homeDirPath(), QStringLiteral("scripts")); }

QString AppPath::getScriptPath(qint64 id) const
{
    return joinPath(scriptsDirPath(), QString::number(id) + QStringLiteral(".js"));
}

QString AppPath::downloadDirPath() const { return _dirs.downloads; }

QString AppPath::tempFilePath() const { return joinPath(_dirs.temp, QStringLiteral("temp") + utils::id()); }

QString AppPath::executableDirPath() const { return _dirs.executableDir; }

QString AppPath::executableExtension()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return {};
#endif
}

QString AppPath::corePath() const
{
    return joinPath(_dirs.executableDir, QStringLiteral("KorvelCore") + executableExtension());
}

QString AppPath::helperPath() const
{
    return joinPath(_dirs.executableDir, QStringLiteral("KorvelHelperService") + executableExtension());
}

} // namespace korvel
