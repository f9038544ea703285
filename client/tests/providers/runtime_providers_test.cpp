/*
 * Checks the notifiers that hold the app's runtime state: their start values, what a write stores,
 * and when listeners hear of it. Most tests write through a notifier and read the provider back
 * from the same container, and some add a listener that counts calls. The loading tests at the end
 * replace the clock, so the minimum display time is stepped through by hand.
 */
#include "providers/runtime_providers.h"

#include "providers/services.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvel::providers {
namespace {

TEST(RuntimeProviders, StartUpSeedsEveryNotifier)
{
    AppState appState;
    appState.version = 10;
    appState.systemBrightness = Brightness::light;
    const QList<state::Override> overrides = buildAppStateOverrides(appState);
    // Adding or removing a seeded notifier changes this number, so it has to be updated along with
    // the list.
    EXPECT_EQ(overrides.size(), 21);

    state::Container container(overrides);
    // The core status was not set above, so connecting comes from AppState itself. The unseeded
    // container below starts disconnected, which shows that the seed really replaces the
    // notifier's own default.
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
    EXPECT_EQ(container.read(versionProvider), 10);
    EXPECT_EQ(container.read(logsProvider).maxLength(), 1000);
    EXPECT_EQ(container.read(trafficsProvider).maxLength(), 30);

    state::Container unseeded;
    EXPECT_EQ(unseeded.read(coreStatusProvider), CoreStatus::disconnected);
    EXPECT_EQ(unseeded.read(systemBrightnessProvider), Brightness::dark);
    EXPECT_EQ(unseeded.read(locationPermissionsProvider), WifiSsidPermission::denied);
}

TEST(RuntimeProviders, DelaysAreStoredAsMeasured)
{
    state::Container container;
    QObject owner;
    int told = 0;
    container.changes(delayDataSourceProvider, &owner, [&told](const DelayMap&) { ++told; });
    auto& delays = container.notifier(delayDataSourceProvider);
    const QString url = QStringLiteral("https://t.example/204");

    struct Case {
        const char* proxy;
        std::optional<qint64> measured;
    };
    // Negative, zero and absent results go in unchanged; none is dropped or turned into another
    // value.
    for (const Case& c : {Case{"a", 100}, Case{"b", 1}, Case{"c", -1}, Case{"d", std::nullopt}, Case{"e", 0}}) {
        SCOPED_TRACE(c.proxy);
        delays.setDelay(Delay{QString::fromLatin1(c.proxy), url, c.measured});
        // A null pointer means there is no entry. Proxy d needs this difference, because its entry
        // exists but holds no value.
        const auto* stored = container.read(delayDataSourceProvider).value(url).find(QString::fromLatin1(c.proxy));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, c.measured);
    }
    // Five new entries give five notifications, and storing the same 100 for a once more adds
    // none.
    EXPECT_EQ(told, 5);
    delays.setDelay(Delay{QStringLiteral("a"), url, 100});
    EXPECT_EQ(told, 5);
}

TEST(RuntimeProviders, ADelayResultChangesTheStoredMapInPlaceUnlessACopyIsKept)
{
    state::Container container;
    auto& delays = container.notifier(delayDataSourceProvider);
    const QString url = QStringLiteral("https://t.example/204");
    // Gives the address of the stored entries without keeping a copy of the map. A kept copy would
    // share the data and force the next write to detach.
    const auto stored = [&] { return container.read(delayDataSourceProvider).value(url).entries().constData(); };
    // Both entries exist before the address is taken, so the next write replaces a value and does
    // not grow the list.
    delays.setDelay(Delay{QStringLiteral("a"), url, 0});
    delays.setDelay(Delay{QStringLiteral("b"), url, 0});
    const auto* before = stored();
    delays.setDelay(Delay{QStringLiteral("a"), url, 100});
    EXPECT_EQ(stored(), before);

    // This copy shares its data with the stored map, so the next write has to detach: the copy
    // keeps 100 while the container moves on to 200.
    const DelayMap kept = container.read(delayDataSourceProvider);
    delays.setDelay(Delay{QStringLiteral("a"), url, 200});
    EXPECT_EQ(kept.value(url).value(QStringLiteral("a")), 100);
    EXPECT_EQ(container.read(delayDataSourceProvider).value(url).value(QStringLiteral("a")), 200);
}

TEST(RuntimeProviders, LogRingKeepsTheNewestThousandMasked)
{
    state::Container container;
    auto& logs = container.notifier(logsProvider);
    for (int i = 0; i < 1001; ++i) {
        logs.addLog(Log::app(QStringLiteral("line %1").arg(i)));
    }
    logs.addLog(Log::app(QStringLiteral("connected to 8.8.8.8")));
    const FixedList<Log> ring = container.read(logsProvider);
    EXPECT_EQ(ring.size(), 1000);
    EXPECT_EQ(ring[0].payload, "line 2");
    // The newest entry is the last one, and its address must not be readable in the stored text.
    EXPECT_FALSE(ring[999].payload.contains(QLatin1String("8.8.8.8")));
}

TEST(RuntimeProviders, EqualTrafficSampleInARowIsDropped)
{
    state::Container container;
    QObject owner;
    int told = 0;
    container.changes(trafficsProvider, &owner, [&told](const FixedList<Traffic>&) { ++told; });
    auto& traffics = container.notifier(trafficsProvider);
    traffics.addTraffic(Traffic{1, 2});
    traffics.addTraffic(Traffic{1, 2});
    traffics.addTraffic(Traffic{3, 4});
    // Three samples give two notifications, as the second equals the one before it. The count is
    // checked before clear, so clearing plays no part in it.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(container.read(trafficsProvider).size(), 2);
    traffics.clear();
    EXPECT_TRUE(container.read(trafficsProvider).isEmpty());
}

TEST(RuntimeProviders, SetProviderReplacesOnlyKnownNames)
{
    ExternalProvider geo;
    geo.name = QStringLiteral("geo");
    state::Container container({providersProvider.overrideWithValue({geo})});
    QObject owner;
    int told = 0;
    container.changes(providersProvider, &owner, [&told](const QList<ExternalProvider>&) { ++told; });
    auto& providers = container.notifier(providersProvider);
    ExternalProvider unknown;
    unknown.name = QStringLiteral("unknown");
    // A provider with an unknown name is not added, and an absent one is ignored; neither
    // notifies.
    providers.setProvider(unknown);
    providers.setProvider(std::nullopt);
    EXPECT_EQ(told, 0);
    // Changes only the local copy. The container still holds the old count until setProvider finds
    // the entry by its name and replaces it.
    geo.count = 12;
    providers.setProvider(geo);
    EXPECT_EQ(container.read(providersProvider), QList<ExternalProvider>({geo}));
}

TEST(RuntimeProviders, CountersGiveTheValueBeforeTheStep)
{
    state::Container container;
    // The return value is the count before the step, so two calls give 0 and 1 while the stored
    // count ends at 2. The other counter is separate and still starts at 0.
    EXPECT_EQ(container.notifier(sortNumProvider).add(), 0);
    EXPECT_EQ(container.notifier(sortNumProvider).add(), 1);
    EXPECT_EQ(container.read(sortNumProvider), 2);
    EXPECT_EQ(container.notifier(checkIpNumProvider).add(), 0);
}

TEST(RuntimeProviders, ViewModeFollowsTheWidth)
{
    state::Container container;
    // The upper bounds are inclusive: 600 is still mobile and 840 still laptop, and one more moves
    // to the next mode.
    for (auto [width, mode] : {std::pair{600.0, ViewMode::mobile}, std::pair{601.0, ViewMode::laptop},
                               std::pair{840.0, ViewMode::laptop}, std::pair{841.0, ViewMode::desktop}}) {
        SCOPED_TRACE(width);
        container.notifier(viewSizeProvider).setState(Size{width, 500});
        EXPECT_EQ(container.read(viewModeProvider), mode);
        EXPECT_EQ(container.read(isMobileViewProvider), mode == ViewMode::mobile);
    }
}

TEST(RuntimeProviders, FamilyMembersReadAsNameAndKey)
{
    EXPECT_EQ(queryProvider(QueryTag::proxies).name(), "queryProvider(QueryTag.proxies)");
    EXPECT_EQ(isUpdatingProvider(QStringLiteral("profile_3")).name(), "isUpdatingProvider(profile_3)");
    state::Container container;
    // Each key has a state of its own, so setting profile_3 leaves profile_4 at false.
    container.notifier(isUpdatingProvider(QStringLiteral("profile_3"))).setState(true);
    EXPECT_TRUE(container.read(isUpdatingProvider(QStringLiteral("profile_3"))));
    EXPECT_FALSE(container.read(isUpdatingProvider(QStringLiteral("profile_4"))));
}

TEST(RuntimeProviders, SideWidthNaNAlwaysNotifies)
{
    state::Container container;
    QObject owner;
    int told = 0;
    container.changes(sideWidthProvider, &owner, [&told](double) { ++told; });
    // NaN is not equal to itself, so a check for an unchanged value never matches and the second
    // write notifies as well.
    container.notifier(sideWidthProvider).setState(std::nan(""));
    container.notifier(sideWidthProvider).setState(std::nan(""));
    EXPECT_EQ(told, 2);
}

TEST(RuntimeProviders, SelectedItemKeepsItsSelectionForNoResult)
{
    state::Container container;
    auto& selected = container.notifier(selectedItemProvider(QStringLiteral("logs")));
    selected.setState(QVariant(QStringLiteral("line 3")));
    // Returning no value means keep the current one. An empty QVariant would be a value and is not
    // what is tested here.
    selected.update([](const QVariant&) -> std::optional<QVariant> { return std::nullopt; });
    EXPECT_EQ(container.read(selectedItemProvider(QStringLiteral("logs"))), QVariant(QStringLiteral("line 3")));
}

// ---- loading indicator --------------------------------------------------------------------------------------

class LoadingTest : public ::testing::Test {
protected:
    Loading& loading() { return container.notifier(loadingProvider(LoadingTag::proxies)); }
    bool on() { return container.read(loadingProvider(LoadingTag::proxies)); }

    // Declared before the container so that it is destroyed after it; the container holds a
    // pointer to this clock.
    ManualClock clock;
    state::Container container{{clockProvider.overrideWithValue(&clock)}};
};

TEST_F(LoadingTest, StaysOnForAtLeastOneSecond)
{
    loading().start();
    clock.advance(200);
    // Stopping at 200 ms is too early, so the indicator stays on for the remaining 800: still on
    // at 999 and off at 1000.
    loading().stop();
    EXPECT_TRUE(on());
    clock.advance(799);
    EXPECT_TRUE(on());
    clock.advance(1);
    EXPECT_FALSE(on());
}

TEST_F(LoadingTest, StartDuringTheRestKeepsItOn)
{
    loading().start();
    clock.advance(200);
    loading().stop();
    clock.advance(400);
    // The restart at 600 ms has to cancel the switch-off still pending for 1000 ms. Otherwise the
    // indicator would be off at 1600, where it is checked next.
    loading().start();
    clock.advance(1000);
    EXPECT_TRUE(on());
    // A full second has passed since the restart, so this stop takes effect at once.
    loading().stop();
    EXPECT_FALSE(on());
}

TEST_F(LoadingTest, KeptWhileNobodyWatches)
{
    loading().start();
    // The condition never holds, so this only lets the whole wait pass. State that is discarded
    // when nobody watches it would read as off afterwards.
    testing::waitUntil([] { return false; }, 20);
    EXPECT_TRUE(on());
}

} // namespace
} // namespace korvel::providers
