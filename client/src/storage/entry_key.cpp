/*
 * Chooses which key seals entries and which ones still open old ones, with the build's key as the
 * answer to the failures caught here. A sealed file is tried first; a new random key is made only
 * when that file is missing or has just been set aside. The new key is on disk before it is
 * returned, so no entry is sealed with a key the next start cannot find.
 */
#include "storage/entry_key.h"

#include "storage/config_encrypt.h"
#include "storage/crypto.h"
#include "util/common_print.h"
#include "util/file_ext.h"

#include <QDateTime>
#include <QFile>

namespace korvel::storage {
namespace {

constexpr int kKeySize = 32;

EntryKeys buildKeyOnly() { return {configEncryptionKey(), {}}; }

// The sealed file's content, or none when it is missing; throws FileSystemError when it exists but cannot be read.
std::optional<QByteArray> readSealed(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Cannot read"), path, file.errorString());
    }
    return file.readAll();
}

} // namespace

EntryKeys loadEntryKeys(const QString& path, const KeySealer* sealer)
{
    if (!sealer) {
        return buildKeyOnly();
    }
    try {
        // A read error throws past the making of a new key, so a file that cannot be read just now
        // is neither moved nor replaced.
        if (const std::optional<QByteArray> sealed = readSealed(path)) {
            const std::optional<QByteArray> key = sealer->open(*sealed);
            // A blob that opens to anything but 32 bytes is treated like one that does not open.
            if (key && key->size() == kKeySize) {
                return {*key, {configEncryptionKey()}};
            }
            // Kept, not replaced: it may open again for its own user.
            const QString aside =
                path + QStringLiteral(".unopened-") + QString::number(QDateTime::currentMSecsSinceEpoch());
            // This has to succeed before the write below, which would otherwise replace the file
            // still at path.
            if (!QFile::rename(path, aside)) {
                CommonPrint::log(QStringLiteral("the entries' key does not open and cannot be set aside"),
                                 LogLevel::warning);
                return buildKeyOnly();
            }
            CommonPrint::log(QStringLiteral("the entries' key does not open: set aside, a new one made"),
                             LogLevel::warning);
        }
        const QByteArray key = secureRandomBytes(kKeySize);
        const std::optional<QByteArray> sealed = sealer->seal(key);
        if (!sealed) {
            CommonPrint::log(QStringLiteral("the entries' key cannot be sealed for the user"), LogLevel::warning);
            return buildKeyOnly();
        }
        file_ext::safeWriteAsBytes(path, *sealed);
        return {key, {configEncryptionKey()}};
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("keeping the entries' key"));
    }
    return buildKeyOnly();
}

} // namespace korvel::storage
