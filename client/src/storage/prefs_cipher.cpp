#include "storage/prefs_cipher.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/crypto.h"

namespace korvel::storage {

namespace {
constexpr auto kBase64 = QByteArray::Base64UrlEncoding;
constexpr qsizetype kMinBlob = kGcmNonceSize + 1;
} // namespace

PrefsCipher::PrefsCipher() : _key(configEncryptionKey()) {}

PrefsCipher::PrefsCipher(QByteArray key) : _key(std::move(key)) {}

QString PrefsCipher::encrypt(const QString& text) const
{
    const QByteArray sealed = aesGcmSeal(_key, secureRandomBytes(kGcmNonceSize), text.toUtf8());
    return kPrefix + QString::fromLatin1(sealed.toBase64(kBase64));
}

QString PrefsCipher::decrypt(const QString& text) const
{
    if (!text.startsWith(kPrefix)) {
        return text;
    }
    const auto blob = QByteArray::fromBase64Encoding(text.mid(kPrefix.size()).toLatin1(),
                                                     kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!blob) {
        throw FormatError("prefs cipher blob is not Base64");
    }
    if (blob.decoded.size() < kMinBlob) {
        throw FormatError("prefs cipher blob too short");
    }
    const auto plain = aesGcmOpen(_key, blob.decoded);
    if (!plain) {
        throw FormatError("prefs cipher tag mismatch");
    }
    auto result = decodeUtf8Strict(*plain);
    if (!result) {
        throw FormatError("prefs cipher text is not UTF-8");
    }
    return *result;
}

} // namespace korvel::storage
