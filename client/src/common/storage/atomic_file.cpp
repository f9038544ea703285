#include "common/storage/atomic_file.h"

#include "base/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace korvel::storage {

void writeFileAtomically(const QString& path, const QByteArray& data)
{
    const auto fail = [&](const QString& reason) {
        throw Error(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create folder"));
    }
    // QSaveFile writes a uniquely named temporary file in the same folder, syncs it to disk on commit and renames
    // it over the target; it never falls back to writing the target in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
    }
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit()) {
        fail(file.errorString());
    }
}

} // namespace korvel::storage
