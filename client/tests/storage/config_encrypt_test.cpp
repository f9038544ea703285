/*
 * Covers how configuration texts are recognised, encrypted for disk and deciphered when they
 * arrive from outside. The disk form is checked by undoing it layer by layer, apart from the
 * decoder under test. The incoming forms are built by small helpers with either the fixed key or a
 * key derived from a user id. Large tables then pin down which inputs are accepted, which come
 * back unchanged and which give nothing. A clock fixed at kNow makes the expiry cases exact to the
 * second.
 */
#include "storage/config_encrypt.h"

#include "base/errors.h"
#include "storage/crypto.h"

#include "support/event_wait.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

using korvel::testing::awaitTask;

// Contains characters outside ASCII, so a wrong conversion to or from UTF-8 would show in the
// comparisons.
const QString kProfile = QStringLiteral("mixed-port: 7890\nproxies:\n  - name: \"東京 01\"\n    type: ss\nrules:\n"
                                        "  - MATCH,DIRECT\n");
constexpr qint64 kNow = 1'700'000'000;

// Stands still at kNow, so an expiry of kNow or kNow - 1 lies exactly on one side of the limit.
ManualClock clockAtNow() { return ManualClock(0, QDateTime::fromSecsSinceEpoch(kNow)); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Gives empty bytes when the file cannot be opened; the caller has to check for that before
    // using them.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sealedBase64(const QByteArray& key, const QByteArray& plain)
{
    // Takes a new random nonce for each call, so sealing the same text twice gives different
    // results and the tests compare only deciphered text.
    return QString::fromLatin1(aesGcmSeal(key, secureRandomBytes(kGcmNonceSize), plain).toBase64());
}

// Builds the per-user form: the prefix SN2, the expiry in seconds and the Base64 of the sealed
// text, joined by dots. Only the same uuid leads back to the key.
QString sn2(qint64 expiry, const QString& uuid, const QString& plain)
{
    return QStringLiteral("SN2.%1.").arg(expiry) + sealedBase64(configEncryptionKeyV2(uuid), plain.toUtf8());
}

TEST(ConfigKeys, AreDistinctSha256KeysAndStableWithinTheProcess)
{
    const QList<QByteArray> keys{configEncryptionKey(), configDiskEncryptionKey(), derivedDiskXorKey(),
                                 configEncryptionKeyV2("u-1"), configEncryptionKeyV2("u-2")};
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].size(), 32);
        // Compares each pair once; a match would mean that two purposes, or two users, share a
        // key.
        for (int j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
        }
    }
    EXPECT_EQ(configEncryptionKeyV2("u-1"), keys[3]);
    // Compares addresses: the function must hand out the same object each time, not an equal copy.
    EXPECT_EQ(&configDiskEncryptionKey(), &configDiskEncryptionKey());
}

TEST(XorWithKey, CyclesTheKeyAndLeavesEmptySidesAlone)
{
    const QByteArray key("\x01\x02", 2);
    // The key starts over after two bytes: 10 ^ 01 = 11, 10 ^ 02 = 12, then 10 ^ 01 = 11 again,
    // all in hexadecimal.
    EXPECT_EQ(xorWithKey(QByteArray("\x10\x10\x10", 3), key), QByteArray("\x11\x12\x11", 3));
    EXPECT_EQ(xorWithKey(QByteArray(), key), QByteArray());
    // An empty key leaves the data as it is; there is no key byte to cycle through.
    EXPECT_EQ(xorWithKey(QByteArray("abc"), QByteArray()), QByteArray("abc"));
    // Applying the same key twice gives the input back, so one function serves for masking and
    // unmasking.
    EXPECT_EQ(xorWithKey(xorWithKey(QByteArray("round trip"), key), key), QByteArray("round trip"));
}

TEST(ConfigTests, TableOfTexts)
{
    // 600 blanks push the marker past the first 512 characters, where it no longer counts.
    const QString beyondHead = QString(600, u' ') + QStringLiteral("proxies:\n");
    // The two answers differ on purpose: JSON, a short text with a mode and a text with only
    // allow-lan are valid configurations without looking like YAML. No row looks like YAML and is
    // invalid.
    const struct {
        const char* name;
        QString text;
        bool yaml;
        bool valid;
    } cases[] = {
        {"empty", "", false, false},
        {"short with mode", "mode:rule", false, true},
        {"short without marker", "abc", false, false},
        {"short array", "[1]", false, true},
        {"short object", "{}", false, true},
        {"json object", R"({"a": 1, "b": [2]})", false, true},
        {"json array with blanks", "  [\"a\", \"b\"]  \n", false, true},
        {"port inside mixed-port", "mixed-port: 7890", true, true},
        {"plain port", "port: 7890\n", true, true},
        {"rules", "rules:\n  - MATCH,DIRECT", true, true},
        {"allow-lan only", "allow-lan: true\n", false, true},
        {"socks-port is a port", "socks-port: 7891\n", true, true},
        {"marker beyond 512 characters", beyondHead, false, false},
        {"leading blank lines", "\n\n\n" + kProfile, true, true},
        {"prose", "hello world, nothing here", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeYamlConfig(c.text), c.yaml);
        EXPECT_EQ(isValidConfig(c.text), c.valid);
    }
}

TEST(EncryptedConfigFile, WritesTheMaskedEncryptedFormThatDecodesToTheTextExactly)
{
    QTemporaryDir dir;
    // The folders deep and profiles do not exist beforehand, so the write has to create them.
    const QString path = dir.filePath("deep/profiles/42.yaml");
    awaitTask(writeEncryptedConfigFile(path, kProfile));

    const QByteArray bytes = readAll(path);
    ASSERT_FALSE(bytes.isEmpty());
    // Readable words of the profile must not show up in the file.
    EXPECT_FALSE(bytes.contains("proxies"));
    // The format by hand: unmask, Base64, then nonce + ciphertext + tag under the disk key.
    const QByteArray base64 = xorWithKey(bytes, derivedDiskXorKey());
    EXPECT_FALSE(base64.contains('\n'));
    // Aborts on a foreign character; by default Qt would skip it and hide a flaw in the format.
    const auto sealed = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(sealed);
    // Opening also checks the tag, so a result here means that the key and each sealed byte were
    // right.
    const auto plain = aesGcmOpen(configDiskEncryptionKey(), sealed.decoded);
    ASSERT_TRUE(plain);
    EXPECT_EQ(QString::fromUtf8(*plain), kProfile);
    EXPECT_EQ(decodeConfigFile(bytes), kProfile);

    // A rewrite replaces the whole file with a fresh nonce.
    awaitTask(writeEncryptedConfigFile(path, QStringLiteral("[\"a\", \"b\"]")));
    // JSON is accepted for writing as well, and no part of the longer first content may remain.
    EXPECT_EQ(decodeConfigFile(readAll(path)), QStringLiteral("[\"a\", \"b\"]"));
}

TEST(EncryptedConfigFile, RefusesWireCiphertextAndNonConfigurationBeforeTouchingTheDisk)
{
    // The second row has blanks before the prefix and a YAML marker after it; it must still be
    // refused as ciphertext, so that check goes before the one for a configuration.
    const struct {
        QString text;
        const char* message;
    } cases[] = {
        {"SN2.1700000000.AAAA", "refuse to persist SN2 wire ciphertext as local config"},
        {" \n\tSN2.1700000000.proxies: []", "refuse to persist SN2 wire ciphertext as local config"},
        {"", "refuse to persist non-YAML payload as local config"},
        {"<html>login required</html>", "refuse to persist non-YAML payload as local config"},
    };
    QTemporaryDir dir;
    // The folder is left out on purpose: if it exists afterwards, the refusal came too late.
    const QString path = dir.filePath("missing/config.yaml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            awaitTask(writeEncryptedConfigFile(path, c.text));
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
    }
    // An empty text is encrypted to nothing without an error, although writing it to a file is
    // refused above.
    EXPECT_TRUE(encryptConfig("").isEmpty());
    EXPECT_THROW(encryptConfig("SN2.1.x"), StateError);
}

TEST(EncryptedConfigFile, WriteFailuresReachTheCaller)
{
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so the folder cannot be created.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure has to travel through the task to whoever awaits it.
    EXPECT_THROW(awaitTask(writeEncryptedConfigFile(dir.filePath("file/config.yaml"), kProfile)), Error);
}

TEST(EncryptedConfigFile, DamagedFilesAreUnreadableNeverACrash)
{
    const QByteArray good = encodeConfigFile(kProfile);
    QByteArray flipped = good;
    // Changes one bit in the middle. After unmasking, that is either no longer Base64 or a sealed
    // text whose tag does not match.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
    // Covers the layers in turn: nothing at all, cut-off data, a changed bit, text that was never
    // masked, and a masked "AAAA", which is proper Base64 but holds only three bytes, too few for
    // a nonce and a tag.
    const QByteArray damaged[] = {
        QByteArray(), good.left(good.size() / 2), good.left(20),
        flipped,      QByteArray("plain text"),   xorWithKey(QByteArray("AAAA"), derivedDiskXorKey())};
    for (const auto& bytes : damaged) {
        EXPECT_THROW(decodeConfigFile(bytes), FormatError);
    }
}

TEST(DecryptConfig, FirstStepThatGivesAConfigurationWins)
{
    const auto clock = clockAtNow();
    const QString uuid = QStringLiteral("3f0c9a1e-uuid");
    const QString fixed = sealedBase64(configEncryptionKey(), kProfile.toUtf8());
    const QString shortYaml = QStringLiteral("   mode: rule   ");
    // Deciphers correctly, but the result is no configuration, so the caller must get the
    // ciphertext back and not these words.
    const QString notConfig = sealedBase64(configEncryptionKey(), "just words");
    // One byte short of a 12-byte nonce plus a 16-byte tag, the usual sizes for AES-GCM.
    const QString shortBlob = QString::fromLatin1(QByteArray(27, 'x').toBase64());
    // An expiry equal to the current second still counts as valid; the next line is one second
    // past it.
    const QString validSn2 = sn2(kNow, uuid, kProfile);
    const QString expiredSn2 = sn2(kNow - 1, uuid, kProfile);
    const QString jsonSn2 = sn2(kNow + 60, uuid, QStringLiteral("{\"proxies\": []}"));
    // Well formed and not expired, but sealed with the key of another id.
    const QString otherKeySn2 = sn2(kNow + 60, QStringLiteral("someone-else"), kProfile);
    // When no step gives a configuration, the text comes back exactly as it went in, blanks
    // included. Plain YAML is trimmed only when its marker lies too deep: 520 blanks hide it from
    // the first 512 characters, while two blank lines do not. An expiry with a plus sign is
    // refused although its number lies far in the future.
    const struct {
        const char* name;
        QString text;
        std::optional<QString> uuid;
        QString expected;
    } cases[] = {
        {"empty", "", uuid, ""},
        {"plain yaml", kProfile, uuid, kProfile},
        {"leading blank lines within the head stay", "\n\n" + kProfile, uuid, "\n\n" + kProfile},
        {"padded yaml beyond a short head is trimmed", QString(520, u' ') + kProfile, uuid, kProfile.trimmed()},
        {"padded short text stays", shortYaml, uuid, shortYaml},
        {"fixed key", fixed, std::nullopt, kProfile},
        {"fixed key with blanks", " " + fixed + "\n", std::nullopt, kProfile},
        {"fixed key, not a configuration", notConfig, uuid, notConfig},
        {"fixed key, 27 bytes", shortBlob, uuid, shortBlob},
        {"per-user at its expiry second", validSn2, uuid, kProfile},
        {"per-user with blanks around the uuid", validSn2, " " + uuid + " ", kProfile},
        {"per-user json", jsonSn2, uuid, "{\"proxies\": []}"},
        {"per-user expired", expiredSn2, uuid, expiredSn2},
        {"per-user without an account", validSn2, std::nullopt, validSn2},
        {"per-user with a blank account", validSn2, "  ", validSn2},
        {"per-user for another account", otherKeySn2, uuid, otherKeySn2},
        {"per-user with a signed expiry", "SN2.+99999999999." + fixed, uuid, "SN2.+99999999999." + fixed},
        {"per-user with two parts", "SN2." + fixed, uuid, "SN2." + fixed},
        {"not base64", "%%% not base64 %%%", uuid, "%%% not base64 %%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decryptConfig(c.text, c.uuid, clock), c.expected);
    }
}

TEST(DecryptConfigBytes, GivesPlainConfigurationBytesOrNothing)
{
    const auto clock = clockAtNow();
    const QString uuid = QStringLiteral("acct");
    const QByteArray profile = kProfile.toUtf8();
    // Unlike decryptConfig, a failure here gives empty bytes and not the input. Text that was
    // never encrypted must look like YAML, so plain JSON is dropped, while deciphered JSON passes.
    // Bytes that are not valid UTF-8 give nothing on either path, even with a YAML marker in
    // front.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray expected;
    } cases[] = {
        {"empty", QByteArray(), QByteArray()},
        {"plain yaml", profile, profile},
        {"fixed key", sealedBase64(configEncryptionKey(), profile).toLatin1(), profile},
        {"per-user", sn2(kNow + 3600, uuid, kProfile).toLatin1(), profile},
        {"per-user expired", sn2(kNow - 3600, uuid, kProfile).toLatin1(), QByteArray()},
        {"undeciphered json does not look like yaml", QByteArray("{\"a\": 1}"), QByteArray()},
        {"short mode text", QByteArray("mode: rule"), QByteArray()},
        {"deciphered json", sealedBase64(configEncryptionKey(), "[1, 2]").toLatin1(), QByteArray("[1, 2]")},
        {"html error page", QByteArray("<html><body>502</body></html>"), QByteArray()},
        {"invalid utf-8", QByteArray("proxies:\n  - \xff\xfe broken"), QByteArray()},
        {"deciphered invalid utf-8", sealedBase64(configEncryptionKey(), "proxies: \xff\xff").toLatin1(), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decryptConfigBytes(c.bytes, uuid, clock), c.expected);
    }
}

} // namespace
} // namespace korvel::storage
