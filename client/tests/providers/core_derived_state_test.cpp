/*
 * Checks the values that are computed from other state: proxy guard parameters, suspension, what
 * the core is sent, setup snapshots, single profiles, test links and the system DNS pair. Each
 * test fills a state container of its own by writing the source providers through their notifiers
 * or edit, then reads the derived provider. Where it matters who gets told, countChanges counts
 * the notifications, bound to an owner object declared after the container and so destroyed before
 * it. Snapshots are asynchronous and are awaited through their future.
 */
#include "providers/core_derived_state.h"

#include "derived_state_fixture.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

using testing::countChanges;
using testing::edit;
using testing::fixedProfiles;

// Being started is derived from the run time having a value at all; the 1000 itself carries no
// meaning here, and setting std::nullopt stops the run again.
void startRun(state::Container& container) { container.notifier(runTimeProvider).setState(1000); }

TEST(CoreDerivedState, GuardIntervalIsClampedToFiveThroughSixHundredSeconds)
{
    struct Case {
        qint64 stored;
        qint64 interval;
    };
    // The rows sit on both edges of the range: 4 is raised to 5 while 5 stays, 600 stays while 601
    // is cut to 600. A stored 0 therefore gives a guard every 5 seconds, not one that is off.
    for (const Case c :
         {Case{0, 5}, Case{4, 5}, Case{5, 5}, Case{30, 30}, Case{600, 600}, Case{601, 600}, Case{100000, 600}}) {
        SCOPED_TRACE(c.stored);
        state::Container container;
        startRun(container);
        edit(container, networkSettingProvider, [&c](NetworkProps& p) {
            p.systemProxy = true;
            p.enableProxyGuard = true;
            p.proxyGuardDuration = c.stored;
        });
        const auto params = container.read(proxyGuardParamsProvider);
        // The parameters are optional, so this must stop the case before the lines below
        // dereference them.
        ASSERT_TRUE(params);
        EXPECT_EQ(params->interval, c.interval);
        // The port is not set in this test, so 7892 comes from the default configuration.
        EXPECT_EQ(params->port, 7892);
    }
}

TEST(CoreDerivedState, GuardIsAbsentWithoutRunSystemProxyOrGuard)
{
    struct Case {
        const char* name;
        bool running;
        bool systemProxy;
        bool guard;
    };
    // Each row takes away exactly one of the three conditions and keeps the other two, so every
    // condition is shown to be needed on its own.
    for (const Case c : {Case{"no run", false, true, true}, Case{"system proxy off", true, false, true},
                         Case{"guard off", true, true, false}}) {
        SCOPED_TRACE(c.name);
        state::Container container;
        if (c.running) {
            startRun(container);
        }
        edit(container, networkSettingProvider, [&c](NetworkProps& p) {
            p.systemProxy = c.systemProxy;
            p.enableProxyGuard = c.guard;
        });
        EXPECT_FALSE(container.read(proxyGuardParamsProvider));
    }
}

TEST(CoreDerivedState, RunIsSuspendedOnlyOnAnExcludedNetworkWithPermission)
{
    state::Container container;
    startRun(container);
    container.notifier(excludeSSIDsProvider).setState({QStringLiteral("Office")});
    container.notifier(currentSSIDProvider).setState(QStringLiteral("Office"));
    // Nothing grants the permission here: never suspended.
    EXPECT_FALSE(container.read(suspendProvider));
    EXPECT_TRUE(container.read(proxyStateProvider).isStart);

    container.notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    // Suspension does not end the run: isStartProvider stays true, and only proxyStateProvider
    // reports the proxy as stopped. That is how the proxy can come back by itself once the network
    // changes.
    EXPECT_TRUE(container.read(isStartProvider));
    EXPECT_TRUE(container.read(suspendProvider));
    EXPECT_FALSE(container.read(proxyStateProvider).isStart);

    // The name must match exactly: "office" differs from the excluded "Office" only in case and
    // already lifts the suspension, and so does an empty name.
    for (const char* other : {"Home", "office", ""}) {
        SCOPED_TRACE(other);
        container.notifier(currentSSIDProvider).setState(QString::fromLatin1(other));
        EXPECT_FALSE(container.read(suspendProvider));
        EXPECT_TRUE(container.read(proxyStateProvider).isStart);
    }
}

TEST(CoreDerivedState, RunTimeTicksRecomputeNothing)
{
    state::Container container;
    QObject owner;
    startRun(container);
    // Counting starts after startRun, so the change from stopped to started is not part of the
    // numbers below.
    const auto proxy = countChanges(container, proxyStateProvider, &owner);
    const auto started = countChanges(container, isStartProvider, &owner);
    // The run time changes with each tick, but the values derived from it only ask whether it is
    // set. They stay equal, and equal values must not be announced, or everything that depends on
    // them would be woken by each tick.
    container.notifier(runTimeProvider).setState(2000);
    container.notifier(runTimeProvider).setState(3000);
    EXPECT_EQ(*proxy, 0);
    EXPECT_EQ(*started, 0);
    // Clearing the run time turns started into stopped, a real change that each of the two
    // watchers hears of exactly once.
    container.notifier(runTimeProvider).setState(std::nullopt);
    EXPECT_EQ(*proxy, 1);
    EXPECT_EQ(*started, 1);
}

TEST(CoreDerivedState, UpdateParamsNotifyOnlyForTheSettingsTheCoreTakes)
{
    struct Case {
        const char* name;
        std::function<void(ClashConfig&)> change;
        bool notifies;
    };
    // The first three rows change the stored configuration without touching anything in
    // UpdateParams, so the recomputed value equals the old one and nobody is told. A setting added
    // to UpdateParams belongs among the rows that notify.
    const QList<Case> cases{
        {"keep-alive", [](ClashConfig& c) { c.keepAliveInterval += 5; }, false},
        {"rule", [](ClashConfig& c) { c.rule.append(QStringLiteral("MATCH,DIRECT")); }, false},
        {"socks port", [](ClashConfig& c) { c.socksPort = 7891; }, false},
        {"log level", [](ClashConfig& c) { c.logLevel = LogLevel::debug; }, true},
        {"mode", [](ClashConfig& c) { c.mode = Mode::global; }, true},
        {"tun", [](ClashConfig& c) { c.tun.enable = !c.tun.enable; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::Container container;
        QObject owner;
        const auto told = countChanges(container, updateParamsProvider, &owner);
        edit(container, patchClashConfigProvider, c.change);
        // Read before counting, so that a value recomputed only on demand would be included in the
        // count.
        container.read(updateParamsProvider);
        EXPECT_EQ(*told, c.notifies ? 1 : 0);
    }
}

TEST(CoreDerivedState, UpdateParamsCarryTheTunSectionTheCoreReceives)
{
    state::Container container;
    // The stored section asks for no automatic route and one route address, yet the parameters
    // below hold the opposite of both. The section sent to the core is worked out from the
    // settings and is not a copy of them.
    edit(container, patchClashConfigProvider, [](ClashConfig& c) {
        c.tun.autoRoute = false;
        c.tun.routeAddress = {QStringLiteral("10.0.0.0/8")};
    });
    const UpdateParams params = container.read(updateParamsProvider);
    EXPECT_TRUE(params.tun.autoRoute);
    EXPECT_TRUE(params.tun.routeAddress.isEmpty());
}

TEST(CoreDerivedState, SetupSnapshotWithoutProfileReadsNoDatabase)
{
    // No database is given: a read would fail the entry.
    state::Container container({fixedProfiles({})});
    // Flips a DNS setting away from its default, so the comparison below shows that the snapshot
    // took its DNS section from this configuration and not from a fresh one.
    edit(container, patchClashConfigProvider, [](ClashConfig& c) { c.dns.enable = !c.dns.enable; });
    const auto snapshot = korvel::testing::awaitTask(container.future(setupStateProvider(std::nullopt)));
    EXPECT_FALSE(snapshot.profileId);
    EXPECT_EQ(snapshot.overwriteType, OverwriteType::standard);
    EXPECT_TRUE(snapshot.rules.isEmpty() && snapshot.proxyGroups.isEmpty() && snapshot.addedRules.isEmpty());
    EXPECT_FALSE(snapshot.script);
    EXPECT_EQ(snapshot.dns, container.read(patchClashConfigProvider).dns);
    EXPECT_FALSE(container.read(currentProfileProvider));
    // With no current profile, the current snapshot resolves to the very entry for std::nullopt
    // that was awaited above.
    EXPECT_EQ(container.read(currentSetupStateProvider), snapshot);
}

TEST(CoreDerivedState, ScriptProfileWithoutScriptIdHasNoScript)
{
    Profile profile = testing::profileWith(3);
    profile.overwriteType = OverwriteType::script;
    // The odd 123 milliseconds at the end would be lost if the snapshot kept the date in whole
    // seconds.
    profile.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(1700000000123);
    state::Container container({fixedProfiles({profile})});
    container.notifier(currentProfileIdProvider).setState(3);
    const auto snapshot = korvel::testing::awaitTask(container.future(setupStateProvider(3)));
    EXPECT_EQ(snapshot.profileId, 3);
    EXPECT_EQ(snapshot.overwriteType, OverwriteType::script);
    EXPECT_EQ(snapshot.profileLastUpdateDate, 1700000000123);
    // The script type alone brings no script: the profile names none, so the field stays empty and
    // the snapshot still completes without an error.
    EXPECT_FALSE(snapshot.script);
    EXPECT_EQ(setupStateProvider(3).name(), "setupStateProvider(3)");
}

TEST(CoreDerivedState, ProfileEntryTellsOnlyOfItsOwnProfile)
{
    state::Container container({fixedProfiles({testing::profileWith(1), testing::profileWith(2)})});
    QObject owner;
    const auto first = countChanges(container, profileProvider(1), &owner);
    auto& profiles = container.notifier(profilesProvider);
    // Works on a copy that keeps its edits between the two setState calls. The second call
    // therefore differs from the first only in profile 1, and the single notification expected at
    // the end can only come from that.
    QList<Profile> changed = profiles.state();
    changed[1].label = QStringLiteral("renamed");
    profiles.setState(changed);
    // The whole list has changed, but the entry for profile 1 yields an equal profile and must
    // stay silent; otherwise editing one profile would disturb the watchers of all the others.
    container.read(profileProvider(1));
    EXPECT_EQ(*first, 0);
    changed[0].label = QStringLiteral("renamed too");
    profiles.setState(changed);
    container.read(profileProvider(1));
    EXPECT_EQ(*first, 1);
    // An id that is not in the list gives an empty result, not an error.
    EXPECT_FALSE(container.read(profileProvider(7)));
}

TEST(CoreDerivedState, RealTestUrlOfBlanksIsTheEffectiveOne)
{
    state::Container container;
    edit(container, appSettingProvider, [](AppSettingProps& p) { p.testUrl = QStringLiteral("https://t.example/a"); });
    EXPECT_EQ(container.read(effectiveTestUrlProvider), "https://t.example/a");
    // The given link is trimmed first, and if nothing is left it counts as not given, so three
    // blanks lead to the app's own test link just as std::nullopt does. A real link only loses the
    // blanks around it.
    EXPECT_EQ(container.read(realTestUrlProvider(QStringLiteral("   "))), "https://t.example/a");
    EXPECT_EQ(container.read(realTestUrlProvider(std::nullopt)), "https://t.example/a");
    EXPECT_EQ(container.read(realTestUrlProvider(QStringLiteral(" https://g.example/ "))), "https://g.example/");
}

TEST(CoreDerivedState, SystemDnsPairNeedsRunTunAndAuthorisation)
{
    state::Container container;
    startRun(container);
    edit(container, patchClashConfigProvider, [](ClashConfig& c) { c.tun.enable = true; });
    EXPECT_FALSE(container.read(autoSetSystemDnsStateProvider).a);
    // Run and TUN are already on at this point, so authorisation is the one condition still
    // missing: the check before this line must fail and the ones after it must pass with nothing
    // else changed.
    container.notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::authorized);
    const auto pair = container.read(autoSetSystemDnsStateProvider);
    EXPECT_TRUE(pair.a);
    EXPECT_TRUE(pair.b);
}

} // namespace
} // namespace korvel::providers
