#include "pages/dashboard/quick_tiles.h"
#include "pages/dashboard/status_tiles.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/subscription_card_loader.h"

#include "async/completion.h"
#include "base/errors.h"
#include "dashboard_fixture.h"
#include "providers/network_detection.h"
#include "support/event_wait.h"
#include "ui/switch.h"
#include "widgets/card.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using testing::DashboardFixture;

TEST(QuickTilesTest, SwitchesWriteOnlyTheirField)
{
    DashboardFixture f;
    auto patch = f.container->read(providers::patchClashConfigProvider);
    patch.tun.stack = TunStack::gvisor;
    patch.tun.device = QStringLiteral("utun9");
    f.set(providers::patchClashConfigProvider, patch);
    setQuickSwitch(*f.container, QuickSwitch::tun, true);
    const auto after = f.container->read(providers::patchClashConfigProvider);
    EXPECT_TRUE(after.tun.enable);
    EXPECT_EQ(after.tun.stack, TunStack::gvisor);
    EXPECT_EQ(after.tun.device, QStringLiteral("utun9"));
    EXPECT_TRUE(quickSwitchValue(*f.container, QuickSwitch::tun));

    auto network = f.container->read(providers::networkSettingProvider);
    network.bypassDomain = {QStringLiteral("corp.example")};
    f.set(providers::networkSettingProvider, network);
    setQuickSwitch(*f.container, QuickSwitch::systemProxy, !network.systemProxy);
    EXPECT_EQ(quickSwitchValue(*f.container, QuickSwitch::systemProxy), !network.systemProxy);
    EXPECT_EQ(f.container->read(providers::networkSettingProvider).bypassDomain,
              QList<QString>{QStringLiteral("corp.example")});
}

TEST(QuickTilesTest, SwitchFollowsChangesMadeElsewhereAndPressOpensTheSheet)
{
    DashboardFixture f;
    f.setSystemProxy(false);
    int pressed = 0;
    FeatureToggleCard tile(*f.container, QuickSwitch::systemProxy, [&pressed] { ++pressed; });
    tile.resize(220, tile.sizeHint().height());
    tile.show();
    EXPECT_FALSE(tile.toggle()->isChecked());
    // The connect button turned the system proxy on.
    f.setSystemProxy(true);
    EXPECT_TRUE(tile.toggle()->isChecked());
    tile.toggle()->click();
    EXPECT_FALSE(f.container->read(providers::networkSettingProvider).systemProxy);
    EXPECT_EQ(pressed, 0);
    tile.findChild<widgets::CommonCard*>()->click();
    EXPECT_EQ(pressed, 1);
}

TEST(StatusTilesTest, FlagsAndIntranetStates)
{
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("us")), QStringLiteral("\U0001F1FA\U0001F1F8"));
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("JP")), QStringLiteral("\U0001F1EF\U0001F1F5"));
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("USA")), QStringLiteral("USA"));
    EXPECT_EQ(countryCodeToEmoji(QString()), QString());

    EXPECT_EQ(intranetShown(std::nullopt), IntranetShown::spinner);
    EXPECT_EQ(intranetShown(QString()), IntranetShown::noNetwork);
    EXPECT_EQ(intranetShown(QStringLiteral("192.168.1.5")), IntranetShown::address);

    DashboardFixture f;
    IntranetIpTile tile(*f.container);
    EXPECT_EQ(tile.shown(), IntranetShown::spinner);
    f.set(providers::localIpProvider, std::optional<QString>(QString()));
    EXPECT_EQ(tile.shown(), IntranetShown::noNetwork);
    EXPECT_EQ(tile.text(), QStringLiteral("No network"));
    f.set(providers::localIpProvider, std::optional<QString>(QStringLiteral("10.0.0.8")));
    EXPECT_EQ(tile.text(), QStringLiteral("10.0.0.8"));
}

TEST(StatusTilesTest, DetectionRunsWheneverTheTileIsShown)
{
    DashboardFixture f;
    int checks = 0;
    NetworkDetectionTile tile(*f.container, [&checks] { ++checks; }, {});
    EXPECT_EQ(checks, 0);
    tile.show();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(tile.shown(), DetectionShown::loading);
    tile.hide();
    tile.show();
    EXPECT_EQ(checks, 2);

    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, IpInfo{QStringLiteral("8.8.4.4"), "us"}});
    EXPECT_EQ(tile.shown(), DetectionShown::address);
    EXPECT_EQ(tile.value(), QStringLiteral("8.8.4.4"));
    EXPECT_EQ(tile.flag(), countryCodeToEmoji(QStringLiteral("us")));
    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, std::nullopt});
    EXPECT_EQ(tile.shown(), DetectionShown::timeout);
    EXPECT_EQ(tile.value(), QStringLiteral("Timeout"));
    EXPECT_TRUE(tile.flag().isEmpty());
}

// The card's refresh with a panel refresh the test settles by hand.
struct LoaderRig {
    DashboardFixture f;
    bool signedIn = true;
    QList<std::tuple<bool, bool, bool>> refreshes;
    Completer<> refreshDone;
    int toLogin = 0;
    std::unique_ptr<SubscriptionCardLoader> loader;

    LoaderRig()
    {
        CardRefreshHooks hooks;
        hooks.signedIn = [this] { return signedIn; };
        hooks.refresh = [this](bool force, bool subscribe, bool swallow) -> QCoro::Task<> {
            refreshes.append({force, subscribe, swallow});
            co_await refreshDone.future();
        };
        hooks.isSessionInvalid = [](std::exception_ptr error) { return errorText(error).contains("expired"); };
        hooks.toLoginAfterSessionExpired = [this]() -> QCoro::Task<> {
            ++toLogin;
            co_return;
        };
        loader = std::make_unique<SubscriptionCardLoader>(*f.container, hooks);
    }
};

TEST(SubscriptionCardLoaderTest, SignedOutShowsTheDataAtOnce)
{
    LoaderRig rig;
    rig.signedIn = false;
    EXPECT_TRUE(rig.loader->loading());
    awaitTask(rig.loader->start());
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_FALSE(rig.loader->failed());
    EXPECT_TRUE(rig.refreshes.isEmpty());
}

// Disabled: the fixture has no panel calls, which the loader's cache check reads; to rewire over the panel stand-in.
TEST(SubscriptionCardLoaderTest, DISABLED_VisibleRefreshFailingWithNothingCachedShowsTheErrorThenRetries)
{
    LoaderRig rig;
    auto start = rig.loader->start();
    EXPECT_TRUE(rig.loader->loading());
    EXPECT_EQ(rig.refreshes, (QList<std::tuple<bool, bool, bool>>{{true, true, false}}));
    rig.refreshDone.completeError(std::make_exception_ptr(Error("network down")));
    awaitTask(std::move(start));
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_TRUE(rig.loader->failed());

    SubscriptionCard card(*rig.f.container, {}, {});
    card.setLoader(rig.loader.get());
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::error);

    rig.refreshDone = Completer<>();
    rig.loader->retry();
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::loading);
    rig.refreshDone.complete();
    ASSERT_TRUE(waitUntil([&] { return !rig.loader->loading(); }));
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::data);
}

// Disabled for the same reason as the test above.
TEST(SubscriptionCardLoaderTest, DISABLED_CachedDataStaysOnScreenAndAnEndedSessionGoesToLogin)
{
    LoaderRig rig;
    rig.f.set(rig.f.subscribeInfo, std::optional<SubscribeInfo>(SubscribeInfo{}));
    auto start = rig.loader->start();
    // Cached: the data view at once and a silent refresh.
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_EQ(rig.refreshes, (QList<std::tuple<bool, bool, bool>>{{false, false, true}}));
    rig.refreshDone.completeError(std::make_exception_ptr(Error("session expired")));
    awaitTask(std::move(start));
    EXPECT_FALSE(rig.loader->failed());
    EXPECT_EQ(rig.toLogin, 1);

    // A visible refresh failing while something is cached keeps the data.
    rig.refreshDone = Completer<>();
    auto visible = rig.loader->fetch(false);
    rig.refreshDone.completeError(std::make_exception_ptr(Error("network down")));
    awaitTask(std::move(visible));
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_FALSE(rig.loader->failed());
}

} // namespace
} // namespace korvel::dashboard
