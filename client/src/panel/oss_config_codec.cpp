/*
 * Turns a remote configuration payload into a JSON map. Decoding tries the forms in turn and
 * accepts a result only when it is a JSON object or list, so a failed attempt just leads to the
 * next one. The parsing functions build on that and keep objects only. The helpers report failure
 * as an empty optional, which lets the layers of the encrypted form be chained without exceptions.
 * Text gathered from DNS answers comes out as one string that can serve as such a payload.
 */
#include "panel/oss_config_codec.h"

#include "storage/crypto.h"
#include "profile/tasks.h"

#include <korvel/build_settings.h>

#include <openssl/evp.h>

#include <memory>

namespace korvel::panel {
namespace {

constexpr int kAesBlock = 16;

QString withoutWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out += c;
        }
    }
    return out;
}

// Standard alphabet, whitespace removed first; none for any character outside it.
std::optional<QByteArray> decodeBase64(const QString& text)
{
    // Without the abort flag Qt skips characters outside the alphabet, and ordinary text would
    // decode to meaningless bytes.
    const QByteArray::FromBase64Result result = QByteArray::fromBase64Encoding(
        withoutWhitespace(text).toUtf8(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return result.decoded;
}

// Wants an opening brace or bracket before the full syntax check: a bare 1234 is valid JSON but
// also valid base64, so it must still reach the decoders.
bool looksLikeJsonText(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) {
        ++start;
    }
    if (start == text.size() || (text[start] != u'{' && text[start] != u'[')) {
        return false;
    }
    return Json::accept(text.toStdString());
}

std::optional<QString> tryPlainBase64Decode(const QString& text)
{
    const std::optional<QByteArray> bytes = decodeBase64(text);
    return bytes ? storage::decodeUtf8Strict(*bytes) : std::nullopt;
}

// The bytes without their PKCS7 pad (1 to 16 bytes, each equal to the pad's length).
std::optional<QByteArray> pkcs7Unpad(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    const int n = static_cast<unsigned char>(bytes.back());
    // The last byte gives the pad's length, which cannot exceed the data. Bytes 41 42 03 03 03 end
    // in 3, so three bytes must equal 3 and 41 42 remains.
    if (n < 1 || n > kAesBlock || n > bytes.size()) {
        return std::nullopt;
    }
    for (qsizetype i = bytes.size() - n; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) != n) {
            return std::nullopt;
        }
    }
    return bytes.left(bytes.size() - n);
}

// AES-128-CBC with the cipher's own PKCS7 pad removed; none when the pad is not valid.
std::optional<QByteArray> decryptAes128Cbc(const QByteArray& data, const OssCipherKey& cipher)
{
    if (cipher.key.size() != kAesBlock || cipher.iv.size() != kAesBlock) {
        return std::nullopt;
    }
    storage::startCryptoLibrary();
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx) {
        return std::nullopt;
    }
    // OpenSSL may write up to a block more than its input while decrypting, hence the spare block;
    // the resize below cuts the buffer to the bytes really written.
    QByteArray out(data.size() + kAesBlock, '\0');
    int written = 0;
    int last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    // The final call checks and drops the cipher's own pad, which is where a wrong key mostly
    // shows.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(cipher.key.constData()),
                           reinterpret_cast<const unsigned char*>(cipher.iv.constData()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<int>(data.size()))
               != 1
        || EVP_DecryptFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
        return std::nullopt;
    }
    out.resize(written + last);
    return out;
}

// Both pad layers must be valid; the inner text is base64 of the JSON text.
std::optional<QString> tryDecryptOssAes(const QString& text, const OssCipherKey& cipher)
{
    const std::optional<QByteArray> ciphertext = decodeBase64(text);
    // CBC with padding yields whole blocks, so any other length cannot be ciphertext.
    if (!ciphertext || ciphertext->size() < kAesBlock || ciphertext->size() % kAesBlock != 0) {
        return std::nullopt;
    }
    // An inner text of 20 bytes gets 12 pad bytes of its own, and the cipher's pad adds 16 more,
    // so the ciphertext has 48 bytes. Decryption gives back 32 and the second unpadding 20.
    const std::optional<QByteArray> padded = decryptAes128Cbc(*ciphertext, cipher);
    const std::optional<QByteArray> inner = padded ? pkcs7Unpad(*padded) : std::nullopt;
    const std::optional<QString> innerText = inner ? storage::decodeUtf8Strict(*inner) : std::nullopt;
    return innerText ? tryPlainBase64Decode(*innerText) : std::nullopt;
}

} // namespace

const OssCipherKey& OssCipherKey::builtIn()
{
    static const OssCipherKey key{QByteArray(settings::OssAesKey), QByteArray(settings::OssAesIv)};
    return key;
}

QString dnsTxtAnswerText(const Json& answer)
{
    const Json& records = jsonField(answer, "Answer");
    if (!records.is_array()) {
        return {};
    }
    // The character-strings of one record and the records themselves are joined with nothing between them.
    QString joined;
    for (const Json& record : records) {
        const Json& type = jsonField(record, "type");
        const Json& data = jsonField(record, "data");
        // An answer can also list other records, such as a CNAME of type 5, whose data must not
        // get into the text.
        if (!type.is_number() || type != 16 || !data.is_string()) {
            continue;
        }
        QString text = qstr(data);
        // Data given as "ab" "cd" becomes abcd.
        text.remove(u'"');
        text.remove(u' ');
        joined += text;
    }
    return joined;
}

QString decodeOssRemotePayload(const QString& payload, const OssCipherKey& cipher)
{
    const QString trimmed = payload.trimmed();
    if (trimmed.isEmpty() || looksLikeJsonText(trimmed)) {
        return trimmed;
    }
    // A wrong key can leave valid pads by chance, so the result must also be JSON before it is
    // taken.
    if (const std::optional<QString> decrypted = tryDecryptOssAes(trimmed, cipher);
        decrypted && looksLikeJsonText(*decrypted)) {
        return *decrypted;
    }
    if (const std::optional<QString> decoded = tryPlainBase64Decode(trimmed); decoded && looksLikeJsonText(*decoded)) {
        return *decoded;
    }
    return trimmed;
}

std::optional<Json> parseOssRemoteJson(const QString& payload, const OssCipherKey& cipher)
{
    // Exceptions are turned off here, so text that is not JSON comes back as a discarded value.
    const Json parsed = Json::parse(decodeOssRemotePayload(payload, cipher).toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return profile::normalizeStringKeyMap(parsed);
}

std::optional<Json> parseOssRemoteJson(const Json& payload, const OssCipherKey& cipher)
{
    if (payload.is_object()) {
        return profile::normalizeStringKeyMap(payload);
    }
    // A number or a list goes on as its own JSON text and ends as none, because only an object
    // passes the parse.
    return parseOssRemoteJson(payload.is_string() ? qstr(payload) : dumpJson(payload), cipher);
}

} // namespace korvel::panel
