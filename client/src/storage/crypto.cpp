/*
 * Wraps libcrypto's AES-256-GCM, SHA-256 and random source, plus Qt's UTF-8 decoder, in functions
 * on byte arrays. The libcrypto functions first pass through startCryptoLibrary, the cipher pair
 * by way of newContext. aesGcmSeal writes nonce, ciphertext and tag into one array, and aesGcmOpen
 * cuts the same layout apart.
 */
#include "storage/crypto.h"

#include "base/errors.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>

namespace korvel::storage {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    // Has to come before the first libcrypto call, which would otherwise initialise the library
    // with its default options.
    startCryptoLibrary();
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw Error("AES-GCM: no cipher context");
    }
    return ctx;
}

// The const form reads in place, while the other calls data(), which detaches a shared array
// before it is written.
auto* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
auto* bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

} // namespace

QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain)
{
    if (key.size() != 32 || nonce.size() != kGcmNonceSize) {
        throw Error("AES-GCM: wrong key or nonce size");
    }
    auto ctx = newContext();
    // GCM ciphertext is as long as the plain text: 100 bytes give 128, with the nonce at 0 to 11,
    // the ciphertext at 12 to 111 and the tag at 112 to 127.
    QByteArray out(kGcmNonceSize + plain.size() + kGcmTagSize, Qt::Uninitialized);
    std::memcpy(out.data(), nonce.constData(), kGcmNonceSize);
    unsigned char* body = bytes(out) + kGcmNonceSize;
    int written = 0;
    int last = 0;
    // The chain stops at the first failure, and the tag can be fetched only after the final step.
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) == 1
                    && EVP_EncryptUpdate(ctx.get(), body, &written, bytes(plain), static_cast<int>(plain.size())) == 1
                    && EVP_EncryptFinal_ex(ctx.get(), body + written, &last) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, body + plain.size()) == 1;
    if (!ok) {
        throw Error("AES-GCM: encryption failed");
    }
    return out;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& sealed)
{
    // Keeps bodySize from going negative; exactly 28 bytes is allowed and means an empty plain
    // text.
    if (key.size() != 32 || sealed.size() < kGcmNonceSize + kGcmTagSize) {
        return std::nullopt;
    }
    const auto bodySize = static_cast<int>(sealed.size() - kGcmNonceSize - kGcmTagSize);
    const unsigned char* nonce = bytes(sealed);
    const unsigned char* body = nonce + kGcmNonceSize;
    QByteArray tag = sealed.right(kGcmTagSize);
    auto ctx = newContext();
    QByteArray plain(bodySize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    // The expected tag must be set before the final step, which compares it. Update has already
    // filled plain by then, so those bytes may be returned only when the whole chain succeeded.
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) == 1
                    && EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, body, bodySize) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, bytes(tag)) == 1
                    && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &last) == 1;
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

void startCryptoLibrary()
{
    // The static's initialiser makes the call, so it runs once, even with several threads.
    static const bool started =
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    Q_UNUSED(started);
}

QByteArray sha256(const QByteArray& data)
{
    startCryptoLibrary();
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(bytes(data), static_cast<size_t>(data.size()), bytes(out));
    return out;
}

QByteArray secureRandomBytes(int count)
{
    startCryptoLibrary();
    QByteArray out(count, Qt::Uninitialized);
    // The array starts uninitialised, so a failure must throw rather than hand it out as a nonce.
    if (RAND_bytes(bytes(out), count) != 1) {
        throw Error("secure random source failed");
    }
    return out;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString does the decoding, so hasError means something only after this
    // line.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace korvel::storage
