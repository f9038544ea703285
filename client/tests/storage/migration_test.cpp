/*
 * Runs start-up's migration against a real preference file in a temporary folder and checks what
 * is left in the store. Each test writes raw entries, then migrate() reads the configuration and
 * passes it on with a callback that saves the result, as start-up would. The outcome turns on the
 * stored version and on whether the document can be read: it is used as it stands, converted, or
 * moved to another key in favour of the defaults. What the conversion and the callback received is
 * recorded in two lists that the tests inspect afterwards.
 */
#include "storage/migration.h"

#include "base/errors.h"
#include "storage/preferences.h"
#include "support/event_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::storage {
namespace {

using korvel::testing::awaitTask;

// The conversion and start-up's callback as recording stand-ins; the callback reads and saves the configuration
// as start-up does.
class MigrationTest : public ::testing::Test {
protected:
    QCoro::Task<MigrationData> convert(Json old)
    {
        // Recorded before the possible failure, so a failed attempt counts as well; the tests of a
        // retry rely on finding two entries.
        converted.append(old);
        if (failConversion) {
            // Thrown inside a coroutine, this is kept in the task and comes out where the task is
            // awaited, in the end from migrate().
            throw StateError("conversion failed");
        }
        MigrationData data;
        data.configMap = Json{{"converted", true}};
        co_return data;
    }

    QCoro::Task<Config> restore(MigrationData data)
    {
        handed.append(data);
        const Config config = Config::realFromJson(data.configMap);
        // The save is finished before the configuration is returned, so a test can look at the
        // store as soon as migrate() is back.
        co_await prefs.saveConfig(config);
        co_return config;
    }

    // Stands for one start of the program; calling it twice in a test plays two starts over the
    // same store. The lambda is no coroutine itself: it hands back the task of restore(), whose
    // argument lives in that task's own frame.
    Config migrate()
    {
        const auto configMap = awaitTask(prefs.getConfigMap());
        return awaitTask(migration.migrationIfNeeded(configMap, [this](MigrationData d) { return restore(d); }));
    }

    void store(const char* key, const char* value) { ASSERT_TRUE(awaitTask(prefs.setString(key, value))); }
    std::optional<QString> stored(const char* key) { return awaitTask(prefs.getString(key)); }

    QTemporaryDir dir;
    // The order of the members matters: the folder exists before the store in it, and the store
    // before the migration that is given it.
    Preferences prefs{dir.filePath("shared_preferences.json")};
    Migration migration{prefs, [this](Json old) { return convert(std::move(old)); }};
    QList<Json> converted;
    QList<MigrationData> handed;
    bool failConversion = false;
};

TEST_F(MigrationTest, ANewInstallationSavesTheDefaultsAndBecomesCurrent)
{
    EXPECT_EQ(migrate(), Config{});
    EXPECT_TRUE(converted.isEmpty());
    ASSERT_EQ(handed.size(), 1);
    // With nothing stored the callback still runs, with empty data, and it is its save that puts
    // the defaults into the store.
    EXPECT_EQ(handed[0], MigrationData{});
    EXPECT_EQ(awaitTask(prefs.getConfigMap()), toJson(Config{}));
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
}

TEST_F(MigrationTest, ACurrentReadableDocumentIsReadWithoutWriting)
{
    store("config", R"({"overrideDns": true, "excludeSSIDs": ["Office"]})");
    // Marks the store as version 1, the current one; without this the version would be 0 and the
    // callback would run.
    ASSERT_TRUE(awaitTask(prefs.setVersion()));
    QFile file(prefs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const Config config = migrate();
    EXPECT_TRUE(config.overrideDns);
    EXPECT_EQ(config.excludeSSIDs, QList<QString>{"Office"});
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(converted.isEmpty());
    // Opened again by name, so a file put in place of the old one would be seen too; equal bytes
    // show that nothing was rewritten.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(MigrationTest, AnUnreadableCurrentDocumentIsKeptAsideAndNothingElseIsLost)
{
    // Valid JSON, but the text "yes" stands where a boolean belongs, so the document parses and
    // still gives no Config.
    const char* unreadable = R"({"overrideDns": "yes", "excludeSSIDs": ["Office"]})";
    store("config", unreadable);
    store("auth_token", "enc1:session");
    store("cached_currency_symbol", "$");
    ASSERT_TRUE(awaitTask(prefs.setVersion()));

    EXPECT_EQ(migrate(), Config{});
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(stored("config"), std::nullopt);
    // The original text is kept whole, including the list that could have been read, under a key
    // the next start does not take for a configuration.
    EXPECT_EQ(stored("config_unreadable"), QString(unreadable));
    EXPECT_EQ(stored("auth_token"), QStringLiteral("enc1:session"));
    EXPECT_EQ(stored("cached_currency_symbol"), QStringLiteral("$"));
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);

    // The next start finds no document and reads the defaults without any conversion.
    EXPECT_EQ(migrate(), Config{});
    EXPECT_TRUE(converted.isEmpty());
    EXPECT_EQ(stored("config_unreadable"), QString(unreadable));
}

TEST_F(MigrationTest, ADocumentThatIsNoJsonObjectIsKeptAsideAndTheDefaultsAreUsed)
{
    // Two texts that break off and one array. The last names a key of the previous format, but as
    // it does not parse there is nothing to convert.
    const struct {
        const char* text;
        bool current;
    } cases[] = {{R"({"overrideDns": tru)", true}, {"[1, 2]", true}, {R"({"proxiesStyle": )", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        store("config", c.text);
        store("auth_token", "enc1:session");
        if (c.current) {
            ASSERT_TRUE(awaitTask(prefs.setVersion()));
        } else {
            // The round before left version 1 in the same store, so it has to go for this one to
            // count as older.
            ASSERT_TRUE(awaitTask(prefs.remove("version")));
        }
        // Cleared for the count below; `converted` is left to add up, as it must be empty after
        // all the rounds.
        handed.clear();

        EXPECT_EQ(migrate(), Config{});
        EXPECT_EQ(stored("config_unreadable"), QString(c.text));
        EXPECT_EQ(stored("auth_token"), QStringLiteral("enc1:session"));
        EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
        // A current store reads the defaults; an older one saves them through start-up's callback.
        EXPECT_EQ(handed.size(), c.current ? 0 : 1);
        EXPECT_EQ(awaitTask(prefs.getConfigMap()), c.current ? std::nullopt : std::optional<Json>(toJson(Config{})));
    }
    EXPECT_TRUE(converted.isEmpty());
}

TEST_F(MigrationTest, AnUnreadableCurrentDocumentOfThePreviousFormatIsConverted)
{
    // The version says current, yet "proxiesStyle" marks the previous format. Conversion is tried
    // before the document is given up, so nothing has to be set aside.
    store("config", R"({"proxiesStyle": {"cardType": "expand"}, "overrideDns": "yes"})");
    ASSERT_TRUE(awaitTask(prefs.setVersion()));
    const Config config = migrate();
    ASSERT_EQ(converted.size(), 1);
    EXPECT_EQ(handed.size(), 1);
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
    EXPECT_EQ(awaitTask(prefs.getConfigMap()), toJson(config));
}

TEST_F(MigrationTest, ThePreviousFormatIsConvertedWithItsCorePatchFoldedIn)
{
    store("config", R"({"proxiesStyle": {}, "appSetting": {}, "currentProfileId": "p1"})");
    // The previous format kept the core's patch under a key of its own; the conversion finds it
    // inside the document as "patchClashConfig", parsed and no longer text.
    store("clash_config", R"({"mixed-port": 7893})");

    migrate();

    ASSERT_EQ(converted.size(), 1);
    EXPECT_EQ(converted[0]["patchClashConfig"], Json::parse(R"({"mixed-port": 7893})"));
    EXPECT_EQ(converted[0]["currentProfileId"], "p1");
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].configMap["converted"], true);
    // Once folded in, the separate entry is gone, so a later start cannot apply it again.
    EXPECT_EQ(stored("clash_config"), std::nullopt);
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
}

TEST_F(MigrationTest, AnUnknownVersionIsReadAsCurrentAndSaved)
{
    store("config", R"({"overrideDns": true})");
    // Neither 0 nor the current 1. The document is handed on unconverted, and the version ends at
    // 1, lower than it was.
    ASSERT_TRUE(awaitTask(prefs.setInt("version", 2)));
    EXPECT_TRUE(migrate().overrideDns);
    EXPECT_TRUE(converted.isEmpty());
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].configMap, Json::parse(R"({"overrideDns": true})"));
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
}

TEST_F(MigrationTest, AFailedConversionLeavesTheVersionForTheNextStart)
{
    store("config", R"({"proxiesStyle": {}})");
    failConversion = true;
    EXPECT_THROW(migrate(), StateError);
    // The version is raised after the conversion, so a failure leaves 0 and the next start tries
    // again.
    EXPECT_EQ(awaitTask(prefs.getVersion()), 0);
    EXPECT_TRUE(handed.isEmpty());

    failConversion = false;
    migrate();
    // One entry from the failed attempt and one from the retry.
    EXPECT_EQ(converted.size(), 2);
    EXPECT_EQ(awaitTask(prefs.getVersion()), 1);
}

TEST_F(MigrationTest, AFailedConversionKeepsTheCorePatchForTheNextStart)
{
    store("config", R"({"proxiesStyle": {}})");
    store("clash_config", R"({"mixed-port": 7893})");
    failConversion = true;
    EXPECT_THROW(migrate(), StateError);
    // The patch must outlast the failure: were it removed when it is folded in, the retry would
    // convert the document without it.
    EXPECT_NE(stored("clash_config"), std::nullopt);

    failConversion = false;
    migrate();
    ASSERT_EQ(converted.size(), 2);
    EXPECT_EQ(converted[1]["patchClashConfig"], Json::parse(R"({"mixed-port": 7893})"));
    EXPECT_EQ(stored("clash_config"), std::nullopt);
}

} // namespace
} // namespace korvel::storage
