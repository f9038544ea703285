#pragma once

// Every file of the store is replaced whole: the bytes go to a temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over the target. A crash or kill at any moment leaves the old or the new
// content, never a mix; it may leave a stray temporary file beside the target.

#include <QByteArray>
#include <QString>

namespace korvel::storage {

// Creates the missing parent folders, then replaces the file. Throws korvel::Error naming the path and the
// system's reason when any step fails; the old content is then untouched.
void writeFileAtomically(const QString& path, const QByteArray& data);

} // namespace korvel::storage
