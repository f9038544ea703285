/*
 * Checks the layer that encrypts selected preferences on their way into a plain key-value store.
 * Most tests write through one of the two objects and look through the other: the secure one shows
 * what callers get, the plain one shows what is really stored. This covers which keys are
 * encrypted, how plain, damaged or formerly sealed entries are read, and what migration rewrites.
 * Each asynchronous call is run to its end by awaitTask, which rethrows a task's error, so the
 * steps of a test happen strictly in order.
 */
#include "storage/secure_preferences.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/damaged_copies.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"

#include "support/event_wait.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

using korvel::testing::awaitTask;

// Gives each test its own store in a temporary directory. The member order matters: the directory
// must exist before the store's path is built from it, and the secure layer is constructed from
// the store and the cipher declared above it.
class SecurePreferencesTest : public ::testing::Test {
protected:
    // Reads around the secure layer, so the stored text is seen undecrypted. The placeholder keeps
    // a missing key apart from a stored empty text.
    QString raw(const QString& key) { return awaitTask(_prefs.getString(key)).value_or("<absent>"); }

    QTemporaryDir _dir;
    Preferences _prefs{_dir.filePath("shared_preferences.json")};
    PrefsCipher _cipher;
    SecurePreferences _secure{_prefs, _cipher};
};

TEST_F(SecurePreferencesTest, SensitiveKeysAreTheNineNamesAndThreePrefixes)
{
    // The false rows mark the borders of the rule: exact names do not work as prefixes
    // ("auth_token_2"), nothing may stand before a name ("my_auth_token"), case counts ("Email"),
    // and a prefix must be there in full ("customer_service"). A bare prefix with nothing after it
    // is sensitive too.
    const struct {
        const char* key;
        bool sensitive;
    } cases[] = {
        {"auth_token", true},
        {"email", true},
        {"password", true},
        {"api_base_url", true},
        {"cached_user_info", true},
        {"cached_subscribe_info", true},
        {"cached_remote_config", true},
        {"landing_proxy", true},
        {"controller_secret", true},
        {"chatwoot_conversation_site_user", true},
        {"crisp_chat_state_", true},
        {"customer_service_cache_anything at all", true},
        {"my_auth_token", false},
        {"auth_token_2", false},
        {"Email", false},
        {"cached_currency_symbol", false},
        {"customer_service", false},
        {"config", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecurePreferences::isSensitiveKey(c.key), c.sensitive) << c.key;
    }
}

TEST_F(SecurePreferencesTest, SensitiveValuesAreStoredEncryptedAndReadBack)
{
    for (const QString& value : {QStringLiteral("user@example.com"), QStringLiteral("почта@пример.рф 邮件")}) {
        ASSERT_TRUE(awaitTask(_secure.setString("email", value)));
        const QString first = raw("email");
        ASSERT_TRUE(awaitTask(_secure.setString("email", value)));
        EXPECT_TRUE(first.startsWith("enc1:"));
        // The same value was written twice, so the stored texts differ through the cipher's fresh
        // nonce alone.
        EXPECT_NE(raw("email"), first);
        EXPECT_EQ(awaitTask(_secure.getString("email")), value);
    }
    ASSERT_TRUE(awaitTask(_secure.setString("theme", "dark")));
    // A key outside the sensitive set is stored as given, readable in the file.
    EXPECT_EQ(raw("theme"), QStringLiteral("dark"));
}

TEST_F(SecurePreferencesTest, TheControllerSecretIsMadeOnceAndStoredEncrypted)
{
    const QString secret = awaitTask(_secure.controllerSecret());
    EXPECT_EQ(secret.size(), 32);
    // fromHex skips characters that are not hex digits and toHex writes lower case, so the text
    // survives this round trip only if it is entirely lower-case hex. Its 32 digits stand for 16
    // bytes.
    EXPECT_TRUE(QByteArray::fromHex(secret.toLatin1()).toHex() == secret.toLatin1()) << secret.toStdString();
    EXPECT_EQ(awaitTask(_secure.controllerSecret()), secret);
    EXPECT_TRUE(raw("controller_secret").startsWith("enc1:"));
    EXPECT_FALSE(raw("controller_secret").contains(secret));

    // Another store of another installation makes its own.
    QTemporaryDir other;
    Preferences otherPrefs(other.filePath("shared_preferences.json"));
    // The cipher is shared on purpose: a different secret then comes from the separate store, not
    // from a different key.
    SecurePreferences otherSecure(otherPrefs, _cipher);
    EXPECT_NE(awaitTask(otherSecure.controllerSecret()), secret);
}

TEST_F(SecurePreferencesTest, AnEmptyValueRemovesASensitiveKey)
{
    ASSERT_TRUE(awaitTask(_secure.setString("auth_token", "t")));
    ASSERT_TRUE(awaitTask(_secure.setString("auth_token", "")));
    EXPECT_EQ(awaitTask(_secure.getString("auth_token")), std::nullopt);
    // The entry itself has to be gone; an encrypted empty text left behind would show here as a
    // prefixed string.
    EXPECT_EQ(raw("auth_token"), QStringLiteral("<absent>"));
    ASSERT_TRUE(awaitTask(_secure.setString("crisp_chat_state_a", "x")));
    ASSERT_TRUE(awaitTask(_secure.remove("crisp_chat_state_a")));
    EXPECT_EQ(awaitTask(_secure.getString("crisp_chat_state_a")), std::nullopt);
}

TEST_F(SecurePreferencesTest, StoredEmptyTextReadsAsEmptyAndStaysAsItIs)
{
    // Written through the plain store, because the secure layer's setString would remove the key
    // instead of storing an empty text.
    ASSERT_TRUE(awaitTask(_prefs.setString("password", "")));
    EXPECT_EQ(awaitTask(_secure.getString("password")), QString(""));
    EXPECT_EQ(raw("password"), QString(""));
}

TEST_F(SecurePreferencesTest, APlainLegacyValueIsReturnedAndEncryptedInPlace)
{
    ASSERT_TRUE(awaitTask(_prefs.setString("password", "hunter2")));
    // This read also writes: it returns the plain value and replaces the stored one with its
    // encrypted form, which the next line sees.
    EXPECT_EQ(awaitTask(_secure.getString("password")), QStringLiteral("hunter2"));
    EXPECT_TRUE(raw("password").startsWith("enc1:"));
    EXPECT_EQ(awaitTask(_secure.getString("password")), QStringLiteral("hunter2"));
}

TEST_F(SecurePreferencesTest, NonSensitiveValuesPassThroughEvenWithThePrefix)
{
    // For a key that is not sensitive the prefix has no meaning, so the value must not reach the
    // cipher, which would reject it.
    ASSERT_TRUE(awaitTask(_prefs.setString("note", "enc1:not-really")));
    EXPECT_EQ(awaitTask(_secure.getString("note")), QStringLiteral("enc1:not-really"));
}

TEST_F(SecurePreferencesTest, DamagedEntriesReadAsAbsentAndAreKept)
{
    ASSERT_TRUE(awaitTask(_secure.setString("cached_user_info", "{\"uuid\": \"u\"}")));
    const QString good = raw("cached_user_info");
    // The 20-character cut keeps the prefix and 15 base64 characters, which decode to 11 whole
    // bytes, fewer than the 12 of a nonce. The last entry is well formed but sealed under another
    // key.
    const QString damaged[] = {good.left(good.size() - 3), good.left(20), "enc1:", "enc1:!!!",
                               PrefsCipher(QByteArray(32, 'z')).encrypt("other key")};
    for (const QString& stored : damaged) {
        SCOPED_TRACE(stored.toStdString());
        ASSERT_TRUE(awaitTask(_prefs.setString("cached_user_info", stored)));
        EXPECT_EQ(awaitTask(_secure.getString("cached_user_info")), std::nullopt);
        // A failed read must neither delete nor overwrite the entry, unlike the read of a plain
        // value, which rewrites it.
        EXPECT_EQ(raw("cached_user_info"), stored);
    }
}

TEST_F(SecurePreferencesTest, MigrationEncryptsOnlySensitivePlainEntries)
{
    ASSERT_TRUE(awaitTask(_prefs.setString("auth_token", "plain-token")));
    ASSERT_TRUE(awaitTask(_prefs.setString("customer_service_cache_x", "{}")));
    ASSERT_TRUE(awaitTask(_prefs.setString("email", "")));
    ASSERT_TRUE(awaitTask(_secure.setString("password", "p")));
    ASSERT_TRUE(awaitTask(_prefs.setString("cached_currency_symbol", "$")));
    ASSERT_TRUE(awaitTask(_prefs.setBool("api_uses_tessiv_routes", true)));
    // Encrypting this entry again would change its text through a new nonce, so comparing the
    // stored text later proves that migration skipped it.
    const QString password = raw("password");

    awaitTask(_secure.migrateLegacyPlaintext());

    EXPECT_TRUE(raw("auth_token").startsWith("enc1:"));
    EXPECT_TRUE(raw("customer_service_cache_x").startsWith("enc1:"));
    EXPECT_EQ(raw("email"), QString(""));
    EXPECT_EQ(raw("password"), password);
    EXPECT_EQ(raw("cached_currency_symbol"), QStringLiteral("$"));
    EXPECT_EQ(awaitTask(_secure.getString("auth_token")), QStringLiteral("plain-token"));
    EXPECT_EQ(awaitTask(_secure.getString("customer_service_cache_x")), QStringLiteral("{}"));
}

// Once the entries have a key of the user's own, what the build's key sealed still reads, and is sealed again: the
// build's key, the same in every copy of the client, then opens nothing stored.
TEST_F(SecurePreferencesTest, EntriesOfTheBuildsKeyAreSealedAgainUnderTheUsersKey)
{
    ASSERT_TRUE(awaitTask(_secure.setString("auth_token", "t-1")));
    ASSERT_TRUE(awaitTask(_secure.setString("password", "p-1")));
    // The second argument lists former keys: they still open old entries, while new ones are
    // sealed under the first key.
    const PrefsCipher user(QByteArray(32, 'u'), {configEncryptionKey()});
    SecurePreferences secure(_prefs, user);

    EXPECT_EQ(awaitTask(secure.getString("auth_token")), QStringLiteral("t-1"));
    awaitTask(secure.migrateLegacyPlaintext());
    // The password has not been read through the new layer yet, so its new seal must come from the
    // migration and not from a read.
    for (const char* key : {"auth_token", "password"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(user.sealedWithFormerKey(raw(key)));
        // The fixture's cipher holds just the build's key, so its failure shows that this key no
        // longer opens the entry.
        EXPECT_THROW(_cipher.decrypt(raw(key)), FormatError);
    }
    EXPECT_EQ(awaitTask(secure.getString("password")), QStringLiteral("p-1"));
}

TEST_F(SecurePreferencesTest, MigrationLeavesAStoreWithoutSensitiveKeysUntouched)
{
    ASSERT_TRUE(awaitTask(_prefs.setString("cached_currency_symbol", "¥")));
    QFile file(_prefs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The time is compared as well as the bytes, since a rewrite with equal content would leave
    // the bytes alone. A new QFileInfo is made for each look, so no cached time is reused.
    const QDateTime modified = QFileInfo(file).lastModified();
    awaitTask(_secure.migrateLegacyPlaintext());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
}

TEST(SecurePreferencesUnavailable, ReadsGiveNoneAndWritesFalse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared_preferences.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An object that is never closed, so the store's content does not parse as JSON.
    file.write("{broken");
    file.close();
    ASSERT_TRUE(korvel::testing::takeEveryDamagedCopyName(path));
    Preferences prefs(path);
    PrefsCipher cipher;
    SecurePreferences secure(prefs, cipher);
    EXPECT_EQ(awaitTask(secure.getString("email")), std::nullopt);
    EXPECT_FALSE(awaitTask(secure.setString("email", "a@b.c")));
    // This key is not sensitive, so the failure must be reported on the unencrypted path as well.
    EXPECT_FALSE(awaitTask(secure.setString("theme", "dark")));
    // Nothing is compared here: the test passes if migration over an unreadable store ends without
    // throwing.
    awaitTask(secure.migrateLegacyPlaintext());
}

TEST_F(SecurePreferencesTest, CachedUserUuidIsTheTrimmedTextOfTheRecordsUuid)
{
    const struct {
        const char* name;
        // None means that the key is removed before the lookup. The "empty" row ends up the same
        // way, because setString removes a sensitive key given an empty text.
        std::optional<QString> stored;
        std::optional<QString> expected;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"not json", "{uuid", std::nullopt},
        {"array", "[\"uuid\"]", std::nullopt},
        {"no uuid", "{\"email\": \"a@b.c\"}", std::nullopt},
        {"null uuid", "{\"uuid\": null}", std::nullopt},
        {"blank uuid", "{\"uuid\": \"   \"}", std::nullopt},
        {"text uuid", "{\"uuid\": \" 5f2a-77 \"}", "5f2a-77"},
        {"numeric uuid", "{\"uuid\": 42}", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(awaitTask(_secure.setString("cached_user_info", *c.stored)));
        } else {
            // In the first row the key was never stored, so removing a missing key has to report
            // success.
            ASSERT_TRUE(awaitTask(_secure.remove("cached_user_info")));
        }
        EXPECT_EQ(awaitTask(resolveCachedUserUuid(_secure)), c.expected);
    }
    // Stored around the secure layer, which would otherwise encrypt this text and read it back
    // intact. The damaged record then counts as absent.
    ASSERT_TRUE(awaitTask(_prefs.setString("cached_user_info", "enc1:damaged")));
    EXPECT_EQ(awaitTask(resolveCachedUserUuid(_secure)), std::nullopt);
}

} // namespace
} // namespace korvel::storage
