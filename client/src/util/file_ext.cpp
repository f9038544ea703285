/*
 * Implements deleting, replacing and copying files on top of writeAndReplace, turning its error
 * strings into FileSystemError. Text writes and copies end in safeWriteAsBytes, which makes the
 * parent folder, picks a random temporary name beside the target and hands both paths over.
 * removeLeftoverTemps relies on the exact form of the names tempPathFor builds, so the two must
 * change together.
 */
#include "util/file_ext.h"

#include "util/durable_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace korvel::file_ext {
namespace {

void makeParent(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        throw FileSystemError(QStringLiteral("Cannot create directory"), parent, QStringLiteral("mkpath failed"));
    }
}

// QFileInfo::exists() follows links and is false for a dangling one, so links are asked about
// separately.
bool exists(const QFileInfo& info) { return info.exists() || info.isSymLink(); }

std::filesystem::path nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

void safeDelete(const QString& path, bool recursive)
{
    const QFileInfo info(path);
    if (!exists(info)) {
        return;
    }
    // A link to a directory is removed as a link below, leaving the directory and its content
    // alone.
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
    // Must come first, because the temporary file is created in this folder.
    makeParent(path);
    // Not QSaveFile: Qt 6.4's commit() reports success after a buffered write that failed (a full disk), and then
    // puts the short file in place of the good one.
    const QString temp = tempPathFor(path);
    const std::string failure =
        writeAndReplace(nativePath(temp), nativePath(path), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!failure.empty()) {
        throw FileSystemError(QStringLiteral("Cannot write"), path, QString::fromStdString(failure));
    }
}

QString tempPathFor(const QString& path)
{
    // Staying in the target's folder keeps both names on one file system, which the rename needs.
    return path + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate64(), 36);
}

QStringList removeLeftoverTemps(const QString& path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    // 2^64 - 1 is 13 digits in base 36.
    const QRegularExpression temp(QRegularExpression::anchoredPattern(QRegularExpression::escape(name)
                                                                      + QStringLiteral("\\.tmp-[0-9a-z]{1,13}")));
    const QDir dir = target.absoluteDir();
    QStringList removed;
    const QStringList candidates =
        dir.entryList({name + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : candidates) {
        // The wildcard only narrows the list. After the target's name, ".tmp-1a2b" passes here,
        // while ".tmp-1a2b.bak" and ".tmp-" with no digits do not.
        if (!temp.match(candidate).hasMatch()) {
            continue;
        }
        const QString full = dir.filePath(candidate);
        // Looked at again without following links; removing a name never touches what a link points to.
        const QFileInfo info(full);
        if (info.isSymLink() || !info.isFile()) {
            continue;
        }
        if (QFile::remove(full)) {
            removed << candidate;
        }
    }
    return removed;
}

void safeCopy(const QString& source, const QString& target)
{
    // A dangling link counts as existing, so it fails at open instead of being replaced by an
    // empty file.
    if (!exists(QFileInfo(source))) {
        safeWriteAsBytes(source, {});
        return;
    }
    QFile in(source);
    // Opened before the target is touched, so an unreadable source leaves the target and its
    // folders as they were.
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot read"), source, in.errorString());
    }
    safeWriteAsBytes(target, in.readAll());
}

} // namespace korvel::file_ext
