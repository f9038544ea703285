#pragma once

// The primitives under the encrypted preference entries and core files: AES-256-GCM with a 12-byte nonce and a
// 16-byte tag, SHA-256 and the platform's secure random source (OpenSSL libcrypto).

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvel::storage {

inline constexpr int kGcmNonceSize = 12;
inline constexpr int kGcmTagSize = 16;

// nonce + ciphertext + tag of plain under a 32-byte key, no additional data. Throws korvel::Error when the
// cipher fails.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain);
// The plain bytes of nonce + ciphertext + tag, or none when the input is too short or the tag does not match.
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& sealed);

QByteArray sha256(const QByteArray& data);
// Throws korvel::Error when the random source fails.
QByteArray secureRandomBytes(int count);

// Starts libcrypto, once, before its first use: without the system's OpenSSL configuration (which could change the
// algorithms' providers) and without its error texts, which nothing here shows; together about a megabyte of the
// process's memory. The primitives above call it themselves.
void startCryptoLibrary();

// The text of UTF-8 bytes, or none when they are not valid UTF-8 (a leading byte-order mark is kept).
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace korvel::storage
