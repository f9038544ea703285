// The key of the encrypted entries where the platform seals data for the user (Windows' DPAPI, stood in for here:
// it cannot exist on this system) and where it does not, over a real home folder.

#include "storage/entry_key.h"

#include "base/errors.h"
#include "storage/config_encrypt.h"
#include "storage/prefs_cipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

// Seals by wrapping: what it sealed opens, anything else does not; it may refuse.
struct StandInSealer : KeySealer {
    // Read by seal() alone: a test sets it to have sealing fail, while open() still works.
    bool refuses = false;
    std::optional<QByteArray> seal(const QByteArray& plain) const override
    {
        // The hex form keeps the plain bytes out of the result: the bytes 01 ff become
        // "sealed:01ff".
        return refuses ? std::nullopt : std::optional(QByteArray("sealed:") + plain.toHex());
    }
    std::optional<QByteArray> open(const QByteArray& sealed) const override
    {
        if (!sealed.startsWith("sealed:")) {
            return std::nullopt;
        }
        // Drops the 7 characters of "sealed:" before undoing the hex.
        return QByteArray::fromHex(sealed.mid(7));
    }
};

// A file that cannot be opened reads as empty, the same as an empty one, so callers compare with
// bytes they expect to be there.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EntryKeyTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Built from `home`, which therefore has to be declared before it.
    const QString path = home.filePath(QStringLiteral("entries.key"));
    StandInSealer sealer;
};

TEST_F(EntryKeyTest, WithoutSealingTheBuildsKeyServesAndNoFileIsMade)
{
    const EntryKeys keys = loadEntryKeys(path, nullptr);
    EXPECT_EQ(keys.key, configEncryptionKey());
    EXPECT_TRUE(keys.formerKeys.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(EntryKeyTest, AKeyOfThisHomeIsMadeOnceAndKeptSealed)
{
    const EntryKeys first = loadEntryKeys(path, &sealer);
    EXPECT_EQ(first.key.size(), 32);
    EXPECT_NE(first.key, configEncryptionKey());
    // The build's key stays listed as a former one, so entries sealed with it before this home had
    // a key can still be opened.
    EXPECT_EQ(first.formerKeys, QList<QByteArray>{configEncryptionKey()});
    const QByteArray stored = contentOf(path);
    EXPECT_FALSE(stored.contains(first.key)) << "the file holds the key only sealed";
    EXPECT_EQ(sealer.open(stored), first.key);
    EXPECT_EQ(loadEntryKeys(path, &sealer).key, first.key) << "the next start reads the same key";
}

TEST_F(EntryKeyTest, AKeyThatDoesNotOpenIsSetAsideAndReplaced)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("sealed for someone else"), 23);
    // Closed first so that the bytes are on disk when loadEntryKeys reads the path itself.
    file.close();
    const EntryKeys keys = loadEntryKeys(path, &sealer);
    EXPECT_EQ(keys.key.size(), 32);
    EXPECT_EQ(sealer.open(contentOf(path)), keys.key);
    // What follows the dash is not fixed, so the copy is found by pattern and must be the single
    // match.
    const QStringList aside = QDir(home.path()).entryList({QStringLiteral("entries.key.unopened-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentOf(home.filePath(aside.first())), "sealed for someone else");
}

TEST_F(EntryKeyTest, WhenTheKeyCannotBeSealedTheBuildsKeyServesThisRun)
{
    // Refused before any key file exists: the key falls back to the build's, and no unsealed key
    // may be left on disk.
    sealer.refuses = true;
    EXPECT_EQ(loadEntryKeys(path, &sealer).key, configEncryptionKey());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(EntryCipher, OpensEntriesOfAFormerKeyInTheSameFormAndTellsThem)
{
    const PrefsCipher build;
    // Seals with its own 32 bytes and keeps the build's key for opening alone, as the keys loaded
    // for a sealing platform do.
    const PrefsCipher user(QByteArray(32, 'u'), {configEncryptionKey()});
    const QString old = build.encrypt(QStringLiteral("token"));
    const QString fresh = user.encrypt(QStringLiteral("token"));
    EXPECT_EQ(user.decrypt(old), QStringLiteral("token"));
    EXPECT_EQ(user.decrypt(fresh), QStringLiteral("token"));
    EXPECT_TRUE(user.sealedWithFormerKey(old));
    EXPECT_FALSE(user.sealedWithFormerKey(fresh));
    // Text that was never encrypted gets a plain false here, not an exception.
    EXPECT_FALSE(user.sealedWithFormerKey(QStringLiteral("plain")));
    EXPECT_THROW(build.decrypt(fresh), FormatError) << "the build's key no longer opens what the user's sealed";
}

} // namespace
} // namespace korvel::storage
