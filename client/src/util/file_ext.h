#pragma once

// File operations that create what is missing before they write and do nothing where there is nothing to
// delete. Writes are atomic (a temporary file beside the target, every write checked, flushed to disk and its size
// checked, then a rename), so a crash, kill, full disk or failure at any moment leaves the old or the new content,
// never a mix or a short file. Every failure of the file system throws FileSystemError naming the path.

#include "base/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvel {

class FileSystemError : public Error {
public:
    FileSystemError(const QString& what, const QString& path, const QString& reason)
        : Error(what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason), _path(path)
    {
    }
    const QString& path() const { return _path; }

private:
    QString _path;
};

namespace file_ext {

// Deletes the file or directory when it exists; a non-empty directory needs recursive.
void safeDelete(const QString& path, bool recursive = false);
// Creates the parent directories when missing and replaces the whole content (text as UTF-8).
void safeWriteAsString(const QString& path, const QString& text);
void safeWriteAsBytes(const QString& path, const QByteArray& bytes);
// Copies source onto target, creating target's parents. A missing source is created empty (with its parents)
// and nothing is copied.
void safeCopy(const QString& source, const QString& target);

// The temporary copy a write of path goes through: "<path>.tmp-" and up to 13 base-36 digits (a random 64-bit
// number).
QString tempPathFor(const QString& path);
// Removes the temporary copies of path that writes of earlier runs left behind (a kill between creating and
// renaming one): regular files beside path named exactly as tempPathFor names them. Symbolic links and anything
// else stay. Only for the start of a store, before this process writes path: a write in flight would lose its copy.
// Gives the names removed; one that cannot be removed is left and not named.
QStringList removeLeftoverTemps(const QString& path);

} // namespace file_ext
} // namespace korvel
