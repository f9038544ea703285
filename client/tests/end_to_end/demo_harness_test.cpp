// The demo's own set-up around the client: it leaves a damaged preference file for the client's start to find, and
// its start line names the account without its password.

#include "demo_fixture.h"

#include "l10n/app_localizations.h"

namespace korvel::demo {
namespace {

// Checks what the demo prepares around the client. The fixture plants a broken preference file
// before the shared set-up runs; its test first proves that this set-up left the file alone, and
// only then launches the client, which must move the file aside and say where. The greeting test
// needs no client.
QString preferencesPath(const QString& home) { return QDir(home).filePath(QStringLiteral("shared_preferences.json")); }

class DamagedPreferencesDemoTest : public DemoEndToEndTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(homePath()));
        QFile garbage(preferencesPath(homePath()));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        ASSERT_EQ(garbage.write(kDamaged), kDamaged.size());
        // Closed before the base set-up so that the bytes are flushed to disk and no handle is
        // left on the file.
        garbage.close();
        DemoEndToEndTest::SetUp();
    }

    const QByteArray kDamaged = QByteArrayLiteral("{ \"config\": not json");
};

TEST_F(DamagedPreferencesDemoTest, TheClientIsTheFirstToOpenADamagedPreferenceFileAndSaysWhereItWent)
{
    const QString copy = preferencesPath(homePath()) + QStringLiteral(".corrupt");
    QFile untouched(preferencesPath(homePath()));
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), kDamaged) << "the demo's set-up changed the damaged file";
    // Released before launch, since an open handle can keep a file from being renamed on Windows.
    untouched.close();
    EXPECT_FALSE(QFile::exists(copy)) << "the demo's set-up moved the damaged file aside";

    launch();
    const QString told = l10n::currentAppLocalizations().preferencesReset(QDir::toNativeSeparators(copy));
    EXPECT_TRUE(waitUntil([&] { return showsText(window(), told); }, kWaitMs)) << "no word of the damaged file";
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kDamaged);
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".1"))) << "moved aside twice";
}

TEST(DemoStartLineTest, NamesTheAccountButNeverItsPassword)
{
    const QByteArray line = startGreeting();
    EXPECT_TRUE(line.contains(kDemoEmail)) << line.constData();
    EXPECT_FALSE(line.contains(kDemoPassword)) << line.constData();
}

} // namespace
} // namespace korvel::demo
