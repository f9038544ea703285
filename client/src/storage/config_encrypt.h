#pragma once

// The core's configuration files (config.yaml, profiles/<id>.yaml) are never left in the clear: they hold the
// Base64 text of nonce + AES-256-GCM ciphertext + tag, masked byte by byte with an exclusive-or key. The same
// module turns a downloaded subscription (plain YAML, the per-user "SN2." form or the fixed-key form) into plain
// configuration text, and owns the keys, all derived with SHA-256 from the configuration secret of the build.

#include "async/clock.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvel::storage {

class SecurePreferences;

// Key of the encrypted preference entries and of fixed-key downloads.
const QByteArray& configEncryptionKey();
// AES-256-GCM key of the configuration files.
const QByteArray& configDiskEncryptionKey();
// Exclusive-or mask of the configuration files.
const QByteArray& derivedDiskXorKey();
// Key of "SN2." downloads for one account.
QByteArray configEncryptionKeyV2(const QString& uuid);

// Byte i of bytes combined with byte i mod key length of key; an empty side gives bytes unchanged.
QByteArray xorWithKey(const QByteArray& bytes, const QByteArray& key);

// A text of at least 10 characters whose first 512 hold a top-level key of a core configuration.
bool looksLikeYamlConfig(const QString& text);
// Looks like YAML, names another core key early on, or is enclosed in [] or {}.
bool isValidConfig(const QString& text);

// The Base64 text (ASCII) of the encrypted form; "" for "". Throws StateError for a per-user wire text or a text
// that is not a configuration.
QByteArray encryptConfig(const QString& text);
// The bytes of a configuration file for text; throws as encryptConfig, and also for "".
QByteArray encodeConfigFile(const QString& text);
// The text of a configuration file's bytes (what the core does when it reads one); throws FormatError when the
// bytes are not such a file.
QString decodeConfigFile(const QByteArray& bytes);

// Checks text as encodeConfigFile does, then writes the file atomically, creating missing folders. The
// encryption and the write run on a background worker; file-system failures arrive as korvel::Error.
QCoro::Task<> writeEncryptedConfigFile(QString path, QString text);

// The plain configuration of a downloaded text, or the text unchanged when no step deciphers it. A "SN2." text is
// accepted only for the given account and until its expiry, read on clock.
QString decryptConfig(const QString& text, const std::optional<QString>& uuid, const Clock& clock = Clock::system());
// The plain configuration bytes of downloaded bytes; empty bytes when they are empty, not UTF-8, do not decipher
// into a configuration, or are undeciphered text that does not look like YAML. Never throws.
QByteArray decryptConfigBytes(const QByteArray& bytes, const std::optional<QString>& uuid,
                              const Clock& clock = Clock::system());

// The trimmed "uuid" of the cached account record ("cached_user_info"), or none when there is no usable one.
QCoro::Task<std::optional<QString>> resolveCachedUserUuid(SecurePreferences& securePreferences);

} // namespace korvel::storage
