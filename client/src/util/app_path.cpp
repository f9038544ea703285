#include "util/app_path.h"

#include "base/errors.h"
#include "util/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace korvel {

QString joinPath(const QString& a, const QString& b)
{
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
    if (_dirs.home.isEmpty()) {
        throw StateError(QStringLiteral("The platform names no application data folder"));
    }
    return _dirs.home;
}

QString AppPath::configFilePath() const { return joinPath(homeDirPath(), QStringLiteral("config.yaml")); }
QString AppPath::databasePath() const { return joinPath(homeDirPath(), QStringLiteral("database.sqlite")); }

QString AppPath::sharedPreferencesPath() const
{
    return joinPath(homeDirPath(), QStringLiteral("shared_preferences.json"));
}

QString AppPath::lockFilePath() const { return joinPath(homeDirPath(), QStringLiteral("Korvel.lock")); }
QString AppPath::profilesPath() const { return joinPath(homeDirPath(), QStringLiteral("profiles")); }

QString AppPath::getProfilePath(qint64 id) const
{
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
