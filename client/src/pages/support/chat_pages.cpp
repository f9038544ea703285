/*
 * Removes stored Chatwoot profiles and checks chat page addresses without loading the web module.
 * Sweep and clear each call the function the module registered, if there is one. Otherwise both
 * empty the folder directly.
 */
#include "pages/support/chat_pages.h"

#include "pages/support/customer_service_web_view.h"
#include "ui/web_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel::support {
void removeChatwootFolderContent(const QString& homeDir, const QSet<QString>& keep)
{
    if (homeDir.isEmpty()) {
        return;
    }
    const QDir root(QDir(homeDir).filePath(QString::fromLatin1(kChatwootFolderName)));
    if (!root.exists()) {
        return;
    }
    // NoDotAndDotDot is essential: with ".." in the list, the recursive removal below would reach
    // the home folder itself.
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        // Only direct entries of the folder are compared, as exact text; a path deeper inside one
        // does not protect it.
        if (keep.contains(info.absoluteFilePath())) {
            continue;
        }
        // A link to a folder is removed as a link, so the content of its target stays.
        if (info.isDir() && !info.isSymLink()) {
            QDir(info.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(info.absoluteFilePath());
        }
    }
}

bool isAllowedSalesmartlyAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

void sweepChatwootProfiles(const QString& homeDir)
{
    // Registered only once the web views are there; until then no profile can live.
    if (auto* sweep = ui::registeredModuleFunction(kChatwootProfilesSweep)) {
        sweep(homeDir);
    } else {
        removeChatwootFolderContent(homeDir);
    }
}

void clearChatwootProfiles(const QString& homeDir)
{
    if (auto* clear = ui::registeredModuleFunction(kChatwootProfilesClear)) {
        clear(homeDir);
    } else {
        removeChatwootFolderContent(homeDir);
    }
}

} // namespace korvel::support
