/*
 * Turns text into prefixed entries and back. Sealing uses the current key alone, while opening
 * tries that key and then the former ones, so a caller can read an old entry and ask separately
 * whether it needs sealing again. Both opening paths take the entry apart through blobOf, and the
 * keys do not change after construction.
 */
#include "storage/prefs_cipher.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/crypto.h"

#include <algorithm>

namespace korvel::storage {

namespace {
constexpr auto kBase64 = QByteArray::Base64UrlEncoding;
// Guarantees a nonce and at least one byte after it; checking the tag is left to aesGcmOpen.
constexpr qsizetype kMinBlob = kGcmNonceSize + 1;
} // namespace

PrefsCipher::PrefsCipher() : _key(configEncryptionKey()) {}

PrefsCipher::PrefsCipher(QByteArray key, QList<QByteArray> formerKeys)
    : _key(std::move(key)), _formerKeys(std::move(formerKeys))
{
}

QString PrefsCipher::encrypt(const QString& text) const
{
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one;
    // equal texts therefore give different entries.
    const QByteArray sealed = aesGcmSeal(_key, secureRandomBytes(kGcmNonceSize), text.toUtf8());
    return kPrefix + QString::fromLatin1(sealed.toBase64(kBase64));
}

QByteArray PrefsCipher::blobOf(const QString& text)
{
    // Without the abort flag Qt skips invalid characters, and a damaged entry would decode to
    // other bytes instead of being reported here.
    const auto blob = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                     kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!blob) {
        throw FormatError("prefs cipher blob is not Base64");
    }
    if (blob.decoded.size() < kMinBlob) {
        throw FormatError("prefs cipher blob too short");
    }
    return blob.decoded;
}

QString PrefsCipher::decrypt(const QString& text) const
{
    if (!text.startsWith(kPrefix)) {
        return text;
    }
    const QByteArray blob = blobOf(text);
    std::optional<QByteArray> plain = aesGcmOpen(_key, blob);
    // Stops at the first key whose tag matches.
    for (qsizetype i = 0; !plain && i < _formerKeys.size(); ++i) {
        plain = aesGcmOpen(_formerKeys[i], blob);
    }
    if (!plain) {
        throw FormatError("prefs cipher tag mismatch");
    }
    auto result = decodeUtf8Strict(*plain);
    if (!result) {
        throw FormatError("prefs cipher text is not UTF-8");
    }
    return *result;
}

bool PrefsCipher::sealedWithFormerKey(const QString& text) const
{
    if (!text.startsWith(kPrefix) || _formerKeys.isEmpty()) {
        return false;
    }
    try {
        const QByteArray blob = blobOf(text);
        if (aesGcmOpen(_key, blob)) {
            return false;
        }
        return std::any_of(_formerKeys.begin(), _formerKeys.end(),
                           [&](const QByteArray& key) { return aesGcmOpen(key, blob).has_value(); });
    } catch (const FormatError&) {
        return false; // not an entry any key opens
    }
}

} // namespace korvel::storage
