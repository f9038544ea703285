/*
 * Recognises a damaged database and replaces it with a new one. checkIntact and asDamaged turn a
 * bad check result or an SQLite error into DamagedError; damagedCopyPath finds a free name, and
 * recoverDamaged moves the file there. When asked to rebuild, it then lists the profile and script
 * files on disk and restores a record for each through a temporary Database.
 */
#include "database/recovery.h"

#include "database/database.h"
#include "models/profile.h"
#include "util/file_ext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace korvel::database {
namespace {

// SQLite's companions of a database file; a hot journal left beside a new file would be played into it.
const QStringList kCompanionSuffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// exists() follows links and is false for a link whose target is gone, yet such a link still
// occupies the name.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void moveAside(const QString& path, const QString& copyPath)
{
    // The companions first: the file must never stand beside a journal that is not its own.
    QStringList suffixes = kCompanionSuffixes;
    // The empty suffix stands for the database file itself and has to stay last.
    suffixes.append(QString());
    for (const QString& suffix : suffixes) {
        QFile file(path + suffix);
        // A missing companion is skipped. QFile::rename does not overwrite, so an occupied target
        // name ends in the error; files moved before it stay under the new name.
        if (present(file.fileName()) && !file.rename(copyPath + suffix)) {
            throw FileSystemError(QStringLiteral("Cannot move"), file.fileName(), file.errorString());
        }
    }
}

// Each file "<id><suffix>" directly in dir, with the id its name gives.
QList<std::pair<qint64, QFileInfo>> idFiles(const QString& dir, const QString& suffix)
{
    QList<std::pair<qint64, QFileInfo>> out;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        bool ok = false;
        // "12.yaml" gives 12; "notes.yaml" is no number and is passed over.
        const qint64 id = file.fileName().chopped(suffix.size()).toLongLong(&ok);
        if (ok) {
            out.append({id, file});
        }
    }
    return out;
}

QList<Profile> profilesFromFiles(const AppPath& paths)
{
    QList<Profile> profiles;
    for (const auto& [id, file] : idFiles(paths.profilesPath(), QStringLiteral(".yaml"))) {
        Profile profile;
        profile.id = id;
        // The account's profile is named by the subscription loader, which fills it in again at sign-in.
        profile.label = id == Profile::accountProfileId ? QString() : QString::number(id);
        profile.lastUpdateDate = file.lastModified();
        profiles.append(profile);
    }
    return profiles;
}

QList<Script> scriptsFromFiles(const AppPath& paths)
{
    QList<Script> scripts;
    for (const auto& [id, file] : idFiles(paths.scriptsDirPath(), QStringLiteral(".js"))) {
        scripts.append(Script{id, QString::number(id), file.lastModified()});
    }
    return scripts;
}

// A new file has no old rule rows to clean up.
SanitizedFlag freshFileFlag()
{
    // Reading the flag reports the clean-up as done, and setting it stores nothing, so the rebuild
    // leaves the real preference untouched.
    return SanitizedFlag{[](QString) -> QCoro::Task<std::optional<bool>> { co_return true; },
                         [](QString, bool) -> QCoro::Task<bool> { co_return true; }};
}

} // namespace

void checkIntact(SqlSession& session)
{
    const QStringList findings = session.select<QString>(QStringLiteral("PRAGMA quick_check(1)"), {},
                                                         [](Row& row) { return row.text("quick_check"); });
    // An intact file yields exactly one row, "ok". Anything else counts as damage, including no
    // row at all.
    if (findings != QStringList{QStringLiteral("ok")}) {
        throw DamagedError(
            QStringLiteral("database disk image is malformed (%1)").arg(findings.join(QStringLiteral("; "))));
    }
}

std::exception_ptr asDamaged(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SQLite::Exception& e) {
        // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX, 779,
        // becomes 11, which is SQLITE_CORRUPT.
        const int code = e.getErrorCode() & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
            return std::make_exception_ptr(DamagedError(QString::fromUtf8(e.what())));
        }
        return failure;
    } catch (...) {
        return failure;
    }
}

QString damagedCopyPath(const QString& databasePath)
{
    const QString base = databasePath + QStringLiteral(".damaged");
    QString candidate = base;
    // Tries ".damaged", then ".damaged.1", ".damaged.2" and so on, so earlier copies are kept.
    for (int n = 1; present(candidate); ++n) {
        candidate = base + QLatin1Char('.') + QString::number(n);
    }
    return candidate;
}

QCoro::Task<> recoverDamaged(AppPath paths, QString copyPath, bool rebuild)
{
    const QString path = paths.databasePath();
    // Has to finish before the Database below issues a statement, which would otherwise open the
    // damaged file at the same path.
    moveAside(path, copyPath);
    if (!rebuild) {
        co_return;
    }
    QList<Profile> profiles = profilesFromFiles(paths);
    QList<Script> scripts = scriptsFromFiles(paths);
    // Rules, links and groups start out empty in the new file, as only profiles and scripts are
    // gathered from disk.
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    QList<ProxyGroup> groups;
    Database fresh(path, freshFileFlag());
    QCoro::Task<> restoring =
        fresh.restore(std::move(profiles), std::move(scripts), std::move(rules), std::move(links), std::move(groups));
    co_await restoring;
    // Awaited so that the file is closed, and a failure to close reported, before the caller
    // continues.
    QCoro::Task<> closing = fresh.close();
    co_await closing;
}

} // namespace korvel::database
