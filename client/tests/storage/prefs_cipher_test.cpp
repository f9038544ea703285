/*
 * Checks that a preferences cipher seals text into a prefixed base64url string and opens it again.
 * The round trip uses the cipher alone, while blobs sealed directly with the AES-GCM functions pin
 * the key and layout independently of encrypt(). Text without the exact prefix passes through
 * decrypt() unchanged, but prefixed text that cannot be opened must throw FormatError.
 */
#include "storage/prefs_cipher.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/crypto.h"

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

QString wrap(const QByteArray& blob)
{
    return "enc1:" + QString::fromLatin1(blob.toBase64(QByteArray::Base64UrlEncoding));
}

TEST(PrefsCipher, RoundTripsAnyTextWithAFreshNonceEachTime)
{
    const PrefsCipher cipher;
    for (const QString& text :
         {QString(), QStringLiteral("user@example.com"), QStringLiteral("пароль 密码 🔑"), QString(5000, u'x')}) {
        const QString a = cipher.encrypt(text);
        const QString b = cipher.encrypt(text);
        EXPECT_TRUE(a.startsWith("enc1:"));
        // A repeated ciphertext would mean a reused nonce, which breaks AES-GCM's guarantees.
        EXPECT_NE(a, b);
        EXPECT_FALSE(a.contains(u'+') || a.contains(u'/'));
        EXPECT_EQ(cipher.decrypt(a), text);
        EXPECT_EQ(cipher.decrypt(b), text);
    }
}

TEST(PrefsCipher, UsesTheConfigurationKeyInTheDocumentedLayout)
{
    const QByteArray nonce = secureRandomBytes(kGcmNonceSize);
    const QString stored = wrap(aesGcmSeal(configEncryptionKey(), nonce, QByteArray("token-123")));
    EXPECT_EQ(PrefsCipher().decrypt(stored), QStringLiteral("token-123"));
}

TEST(PrefsCipher, PlainTextComesBackUnchanged)
{
    EXPECT_EQ(PrefsCipher().decrypt("plain value"), QStringLiteral("plain value"));
    // The prefix is matched with its case, so this counts as plain text.
    EXPECT_EQ(PrefsCipher().decrypt("ENC1:abc"), QStringLiteral("ENC1:abc"));
}

TEST(PrefsCipher, DamagedTextsAreFormatErrors)
{
    const PrefsCipher cipher;
    QString good = cipher.encrypt("secret");
    QByteArray blob = QByteArray::fromBase64(good.mid(5).toLatin1(), QByteArray::Base64UrlEncoding);
    QByteArray flipped = blob;
    // Index 14 lies past the 12 nonce bytes, in the third byte of the sealed "secret".
    flipped[14] = static_cast<char>(flipped[14] ^ 0x40);
    // A null message means that just the error type matters. In the last case the key is right, so
    // the tag verifies and the failure has to come from decoding: 0xC3 opens a two-byte sequence
    // that 0x28 cannot continue.
    const struct {
        const char* name;
        QString text;
        const char* message;
    } cases[] = {
        {"empty blob", "enc1:", "prefs cipher blob too short"},
        {"nonce only", wrap(blob.left(12)), "prefs cipher blob too short"},
        {"13 bytes", wrap(blob.left(13)), nullptr},
        {"truncated tag", wrap(blob.left(blob.size() - 1)), nullptr},
        {"flipped ciphertext", wrap(flipped), nullptr},
        {"not base64", "enc1:***", nullptr},
        {"non-latin", "enc1:密码", nullptr},
        {"another key", QString(PrefsCipher(QByteArray(32, 'k')).encrypt("secret")), nullptr},
        {"not utf-8", wrap(aesGcmSeal(configEncryptionKey(), QByteArray(12, 'n'), "\xc3\x28")), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            cipher.decrypt(c.text);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

} // namespace
} // namespace korvel::storage
