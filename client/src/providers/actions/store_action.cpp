/*
 * Removes stored data from disk and tells the caller or the user what stayed behind. Both
 * coroutines hand their paths to deleteTree, which deletes what it can and then looks at the disk
 * again, so the list of failures comes from what is still there. Each takes a lifetime watch
 * before its first co_await and tests it after the later suspensions that more work follows, so it
 * stops if the StoreAction was destroyed while it waited.
 */
#include "providers/actions/store_action.h"

#include "util/common_print.h"
#include "database/database.h"
#include "l10n/app_localizations.h"
#include "profile/tasks.h"
#include "providers/actions/actions.h"
#include "providers/database_providers.h"
#include "providers/setting_providers.h"
#include "storage/preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace korvel::actions {
namespace {

using namespace korvel::providers;

// exists() follows a link and is false when the target is gone; the isSymLink() test makes a
// dangling link count as present, so it is still deleted or reported.
bool present(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// Removes one entry; a link is removed as a link.
bool removeEntry(const QFileInfo& info)
{
    // The link test comes first because isDir() is also true for a link to a folder, which would
    // otherwise go to rmdir.
    if (info.isSymLink() || !info.isDir()) {
        return QFile::remove(info.filePath());
    }
    // rmdir removes only an empty folder, so a folder keeping one undeletable entry stays as well
    // and is reported with it.
    return QDir().rmdir(info.filePath());
}

} // namespace

QStringList deleteTree(const QString& path)
{
    const QFileInfo root(path);
    if (!present(path)) {
        return {};
    }
    if (root.isDir() && !root.isSymLink()) {
        // Deepest first, so folders are empty when their turn comes; links are never followed.
        QStringList entries;
        // The paths are gathered before anything is deleted, so the walk never runs over a
        // changing tree. Hidden and System bring in dot files and dangling links; one left out
        // would keep its folder from being removed.
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            entries.append(it.next());
        }
        // A child's path has more slashes than its parent's: "/d/p/a/b" has 4 and "/d/p/a" has 3,
        // so the file goes before its folder. The order among equal counts does not matter, as
        // neither entry can contain the other.
        std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
            return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
        });
        for (const QString& entry : entries) {
            // The result is ignored on purpose of the second walk below, which finds whatever was
            // not removed.
            removeEntry(QFileInfo(entry));
        }
    }
    removeEntry(root);
    QStringList left;
    if (present(path)) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            left.append(it.next());
        }
        left.append(path);
    }
    return left;
}

void StoreAction::savePreferencesDebounce()
{
    const ActionServices& s = _actions.services();
    providers::savePreferencesDebounce(s.container, s.preferences, s.debouncer);
}

QCoro::Task<QStringList> StoreAction::shakingStore()
{
    const ActionServices& s = _actions.services();
    Set<qint64> profileIds;
    for (const Profile& profile : s.container.read(profilesProvider)) {
        profileIds.insert(profile.id);
    }
    const LifetimeWatch alive = _lifetime.watch();
    // Awaited, so the script ids come from a list that has been delivered; they are passed on,
    // with the profile ids, as the ones in use.
    const QList<Script> scripts = co_await s.container.future(scriptsProvider);
    if (!alive) {
        co_return QStringList();
    }
    Set<qint64> scriptIds;
    for (const Script& script : scripts) {
        scriptIds.insert(script.id);
    }
    const QStringList unused = co_await profile::shakingProfileTask(profileIds, scriptIds, s.paths);
    if (!alive) {
        co_return QStringList();
    }
    QStringList failed;
    for (const QString& path : unused) {
        failed.append(deleteTree(path));
    }
    if (!failed.isEmpty()) {
        CommonPrint::log(QStringLiteral("shakingStore: not deleted: ") + failed.join(QStringLiteral(", ")),
                         LogLevel::warning);
    }
    co_return failed;
}

QCoro::Task<> StoreAction::handleClear()
{
    const ActionServices& s = _actions.services();
    const LifetimeWatch alive = _lifetime.watch();
    co_await s.preferences.clearPreferences();
    CommonPrint::log(QStringLiteral("clear preferences"));
    if (!alive) {
        co_return;
    }
    // The database is closed before its files are deleted; an open connection could still write to
    // them, and some platforms refuse to delete an open file.
    co_await s.database.close();
    if (!alive) {
        co_return;
    }
    QStringList failed;
    const QString databasePath = s.paths.databasePath();
    // SQLite may keep these side files next to the database. Those that do not exist add nothing
    // to failed, because deleteTree returns an empty list for an absent path.
    for (const QString& path : {databasePath, databasePath + QStringLiteral("-wal"),
                                databasePath + QStringLiteral("-shm"), databasePath + QStringLiteral("-journal")}) {
        failed.append(deleteTree(path));
    }
    failed.append(deleteTree(s.paths.profilesPath()));
    // The second clear also removes preferences written since the first one, while the close was
    // awaited or the files were being deleted.
    co_await s.preferences.clearPreferences();
    if (!alive) {
        co_return;
    }
    if (!failed.isEmpty()) {
        CommonPrint::log(QStringLiteral("clear data: not deleted: ") + failed.join(QStringLiteral(", ")),
                         LogLevel::warning);
        const QString text = s.texts().clearDataIncomplete() + QLatin1Char('\n') + failed.join(QLatin1Char('\n'));
        // The message is awaited before handleExit, so the exit does not start until that call
        // completes; failed deletions do not prevent the exit.
        co_await s.shell.showMessage(text);
        if (!alive) {
            co_return;
        }
    }
    co_await s.shell.handleExit();
}

} // namespace korvel::actions
