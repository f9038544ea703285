#include "util/file_ext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace korvel::file_ext {
namespace {

void makeParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), parent, QStringLiteral("mkpath failed"));
    }
}

bool exists(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

} // namespace

void safeDelete(const QString& path, bool recursive)
{
    const QFileInfo info(path);
    if (!exists(info)) {
        return;
    }
    if (info.isDir() && !info.isSymLink()) {
        const bool removed = recursive ? QDir(path).removeRecursively() : QDir().rmdir(path);
        if (!removed) {
            throw FileSystemError(QStringLiteral("Cannot delete directory"), path,
                                  recursive ? QStringLiteral("removal failed") : QStringLiteral("not empty"));
        }
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        throw FileSystemError(QStringLiteral("Cannot delete"), path, file.errorString());
    }
}

void safeWriteAsString(const QString& path, const QString& text) { safeWriteAsBytes(path, text.toUtf8()); }

void safeWriteAsBytes(const QString& path, const QByteArray& bytes)
{
    makeParent(path);
    // QSaveFile writes a uniquely named temporary file in the same folder, syncs it to disk on commit and renames
    // it over the target; it never falls back to writing the target in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError(QStringLiteral("Cannot write"), path, reason);
    }
}

void safeCopy(const QString& source, const QString& target)
{
    if (!exists(QFileInfo(source))) {
        safeWriteAsBytes(source, {});
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot read"), source, in.errorString());
    }
    safeWriteAsBytes(target, in.readAll());
}

} // namespace korvel::file_ext
