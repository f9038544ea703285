#pragma once

// File operations that create what is missing before they write and do nothing where there is nothing to
// delete. Writes are atomic (a temporary file beside the target, every write checked, flushed to disk and its size
// checked, then a rename), so a crash, kill, full disk or failure at any moment leaves the old or the new content,
// never a mix or a short file. Every failure of the file system throws FileSystemError naming the path.

#include "base/errors.h"

#include <QByteArray>
#include <QString>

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

} // namespace file_ext
} // namespace korvel
