/*
 * Tests the setting providers in a state container: the first values they hold with and without a
 * stored Config, and the save that follows a change. The fixture listens to configProvider, so an
 * update through one field's notifier reaches the listener, which counts it and asks for a
 * debounced save. The delay runs on a ManualClock, so a save falls due only when a test advances
 * it.
 */
#include "providers/setting_providers.h"

#include "storage/preferences.h"
#include "support/event_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

using testing::awaitTask;

TEST(SettingProviders, StartWithTheStoredConfiguration)
{
    Config stored;
    stored.currentProfileId = std::nullopt;
    stored.overrideDns = true;
    stored.appSettingProps.testUrl = QStringLiteral("https://example.test/204");
    stored.excludeSSIDs = {QStringLiteral("office")};
    stored.windowProps.width = 800;
    state::Container container(buildConfigOverrides(stored));

    // Pins the number of overrides, so one added or dropped shows up here before the joined value
    // is compared below.
    EXPECT_EQ(buildConfigOverrides(stored).size(), 10);
    EXPECT_EQ(container.read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(container.read(configProvider), stored);
}

TEST(SettingProviders, OwnFirstValuesWithoutStoredConfiguration)
{
    state::Container container;
    EXPECT_EQ(container.read(windowSettingProvider), WindowProps{});
    EXPECT_EQ(container.read(currentProfileIdProvider), std::nullopt);
    EXPECT_FALSE(container.read(overrideDnsProvider));
    EXPECT_TRUE(container.read(excludeSSIDsProvider).isEmpty());
    EXPECT_EQ(container.read(configProvider), Config{});
}

// The application-state manager's part: every change of the joined configuration asks for a debounced save.
class SavingTest : public ::testing::Test {
protected:
    SavingTest() : preferences(dir.filePath(QStringLiteral("shared_preferences.json"))), debouncer(clock)
    {
        container.changes(configProvider, &owner, [this](const Config&) {
            ++changes;
            savePreferencesDebounce(container, preferences, debouncer);
        });
    }

    std::optional<Config> saved()
    {
        // Without a stored map the result is nullopt, which the tests read as "not saved yet".
        const std::optional<Json> map = awaitTask(preferences.getConfigMap());
        return map ? std::optional<Config>(Config::realFromJson(*map)) : std::nullopt;
    }

    // The order matters: preferences takes a path from dir and debouncer takes clock, so both must
    // be constructed first.
    QTemporaryDir dir;
    storage::Preferences preferences;
    ManualClock clock;
    Debouncer debouncer;
    state::Container container;
    QObject owner;
    int changes = 0;
};

TEST_F(SavingTest, OneFieldChangeSavesOnceAfterTheDebounce)
{
    container.notifier(appSettingProvider).update([](AppSettingProps p) {
        p.openLogs = true;
        return p;
    });
    EXPECT_EQ(changes, 1);
    clock.advance(599);
    EXPECT_EQ(saved(), std::nullopt);
    clock.advance(1);
    ASSERT_TRUE(testing::waitUntil([this] { return saved().has_value(); }));
    EXPECT_TRUE(saved()->appSettingProps.openLogs);
}

TEST_F(SavingTest, BurstIsSavedOnceWithTheLastValues)
{
    for (int port : {7891, 7892, 7893}) {
        container.notifier(patchClashConfigProvider).update([port](ClashConfig c) {
            c.mixedPort = port;
            return c;
        });
        // The changes come at 0, 100 and 200 ms, each within the 600 ms delay of the one before.
        // The last advance ends at 900 ms, past 200 + 600.
        clock.advance(100);
    }
    clock.advance(600);
    ASSERT_TRUE(testing::waitUntil([this] { return saved().has_value(); }));
    EXPECT_EQ(saved()->patchClashConfig.mixedPort, 7893);
}

TEST_F(SavingTest, EqualValueNotifiesNobodyAndSavesNothing)
{
    // Both values equal what the providers already hold, so the listener is not called and no save
    // is waiting when the delay has passed.
    container.notifier(themeSettingProvider).setState(ThemeProps::defaults());
    container.notifier(overrideDnsProvider).setState(false);
    clock.advance(1000);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(saved(), std::nullopt);
}

} // namespace
} // namespace korvel::providers
