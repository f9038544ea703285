// The key of the encrypted preference entries as the application loads it on Windows: sealed for the current user
// with DPAPI (platformKeySealer) in entries.key, the same key back at the next start, and a sealed file changed
// by anyone refused rather than opened.

#include "base/errors.h"
#include "platform/user_data.h"
#include "registry.h"
#include "storage/config_encrypt.h"
#include "storage/entry_key.h"
#include "storage/prefs_cipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::platform {
namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class WindowsEntryKey : public ::testing::Test {
protected:
    QTemporaryDir home;
    const QString keyPath = home.filePath(QStringLiteral("entries.key"));
    const std::unique_ptr<storage::KeySealer> sealer = platformKeySealer();
};

TEST_F(WindowsEntryKey, TheSealerKeepsDataToTheUserAndOpensItAgain)
{
    ASSERT_NE(sealer, nullptr) << "Windows seals the key with DPAPI";
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const std::optional<QByteArray> sealed = sealer->seal(plain);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_FALSE(sealed->contains(plain));
    EXPECT_EQ(sealer->open(*sealed), plain);
}

TEST_F(WindowsEntryKey, TheKeyIsSealedInItsFileAndTheSameKeyComesBackAtTheNextStart)
{
    ASSERT_NE(sealer, nullptr);
    const storage::EntryKeys first = storage::loadEntryKeys(keyPath, sealer.get());
    EXPECT_EQ(first.key.size(), 32);
    EXPECT_NE(first.key, storage::configEncryptionKey());
    // Entries the build's key sealed still open.
    EXPECT_EQ(first.formerKeys, QList<QByteArray>{storage::configEncryptionKey()});
    const QByteArray sealed = fileBytes(keyPath);
    ASSERT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains(first.key));

    const QString entry = storage::PrefsCipher(first.key, first.formerKeys).encrypt(QStringLiteral("token-123"));
    const storage::EntryKeys next = storage::loadEntryKeys(keyPath, sealer.get());
    EXPECT_EQ(next.key, first.key);
    EXPECT_EQ(fileBytes(keyPath), sealed);
    EXPECT_EQ(storage::PrefsCipher(next.key, next.formerKeys).decrypt(entry), QStringLiteral("token-123"));
}

TEST_F(WindowsEntryKey, AChangedSealedKeyIsRefusedAndSetAside)
{
    ASSERT_NE(sealer, nullptr);
    const storage::EntryKeys first = storage::loadEntryKeys(keyPath, sealer.get());
    const QString entry = storage::PrefsCipher(first.key, first.formerKeys).encrypt(QStringLiteral("token-123"));
    const QByteArray sealed = fileBytes(keyPath);
    ASSERT_GT(sealed.size(), 64);

    // The signature at the blob's end: a change there is refused by Windows and wine alike.
    QByteArray lastChanged = sealed;
    lastChanged[sealed.size() - 1] = static_cast<char>(lastChanged[sealed.size() - 1] ^ 0x5a);
    EXPECT_EQ(sealer->open(lastChanged), std::nullopt);
    EXPECT_EQ(sealer->open(sealed.left(sealed.size() / 2)), std::nullopt);
    EXPECT_EQ(sealer->open(QByteArray("not sealed at all")), std::nullopt);

    // At the next start: the changed file is kept aside, a new key is made, and what the old key sealed no longer
    // opens.
    const QByteArray changed = lastChanged;
    writeFileBytes(keyPath, changed);
    const storage::EntryKeys next = storage::loadEntryKeys(keyPath, sealer.get());
    EXPECT_EQ(next.key.size(), 32);
    EXPECT_NE(next.key, first.key);
    const QStringList aside = QDir(home.path()).entryList({QStringLiteral("entries.key.unopened-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(home.filePath(aside.first())), changed);
    EXPECT_EQ(sealer->open(fileBytes(keyPath)), next.key);
    EXPECT_THROW(storage::PrefsCipher(next.key, next.formerKeys).decrypt(entry), FormatError);
}

TEST_F(WindowsEntryKey, AChangeAnywhereInTheSealedKeyIsRefused)
{
    ASSERT_NE(sealer, nullptr);
    const QByteArray key(32, '\x42');
    const std::optional<QByteArray> sealed = sealer->seal(key);
    ASSERT_TRUE(sealed.has_value());
    QList<qsizetype> opened;
    for (qsizetype at = 0; at < sealed->size(); ++at) {
        QByteArray changed = *sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        if (sealer->open(changed)) {
            opened.append(at);
        }
    }
    if (!opened.isEmpty() && windows_tests::runsUnderWine()) {
        GTEST_SKIP() << "wine's DPAPI opens a blob changed outside its signature (" << opened.size() << " of "
                     << sealed->size() << " single-bit changes opened); Windows refuses them all";
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.size() << " of " << sealed->size() << " changed blobs opened";
}

} // namespace
} // namespace korvel::platform
