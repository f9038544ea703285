/*
 * Checks the state that screens are built from: navigation, content width, dashboard activity,
 * readiness to connect, colour scheme and tray. The fixture replaces the page list, the remote
 * configuration service and the accent colour with fixed ones, so results depend only on what a
 * test writes. Each test asks the fixture for a container, sets sources such as view size, page or
 * settings, and reads the derived provider.
 */
#include "providers/screen_state.h"

#include "derived_state_fixture.h"
#include "material/scheme.h"
#include "panel/remote_config_service.h"
#include "providers/core_derived_state.h"
#include "providers/panel_notifiers.h"

#include <gtest/gtest.h>

namespace korvel::providers {
namespace {

using testing::countChanges;
using testing::edit;
using testing::fixedProfiles;
using Mode = NavigationItemMode;

// The page list as the navigation library makes it, without page views.
QList<NavigationItem> pages(bool openLogs, bool hasMore, bool hasStore)
{
    auto item = [](PageLabel label, QList<Mode> modes) {
        NavigationItem out;
        out.label = label;
        out.modes = std::move(modes);
        return out;
    };
    const QList<Mode> shown{Mode::desktop, Mode::mobile};
    // The order here is the order on screen. A page with no modes stays in the list but is shown
    // nowhere. Logs has both desktop and more, so it can sit in the bar on a wide window and in
    // the menu on a narrow one.
    return {
        item(PageLabel::dashboard, {Mode::mobile, Mode::desktop}),
        item(PageLabel::connections, {Mode::more}),
        item(PageLabel::resources, {Mode::more}),
        item(PageLabel::logs, openLogs ? QList{Mode::desktop, Mode::more} : QList<Mode>()),
        item(PageLabel::plans, hasStore ? shown : QList<Mode>()),
        item(PageLabel::more, hasMore ? shown : QList<Mode>()),
        item(PageLabel::profile, shown),
    };
}

// Remote configuration service answering a fixed configuration.
class FixedRemoteConfig : public panel::RemoteConfigService {
public:
    // Set directly by the tests. An absent value stands for having no remote configuration, which
    // differs from a configuration with default fields.
    std::optional<RemoteConfig> config;
    std::optional<RemoteConfig> currentConfig() const override { return config; }
    QCoro::Task<> ensureOssConfigLoaded() override { co_return; }
    QCoro::Task<> resetApiUrl() override { co_return; }
    QCoro::Task<bool> checkAvailability(bool) override { co_return false; }
    QCoro::Task<std::optional<QString>> findNextAvailableHost(const QString&) override { co_return std::nullopt; }
};

// Unlike the brand and explicit colours used below, so a scheme built from it shows that the
// accent was the source.
constexpr qint64 kAccent = 0xFF00897B;

class ScreenState : public ::testing::Test {
protected:
    state::Container& container(QList<state::Override> more = {})
    {
        // Added to whatever the test passes in, so a test lists only the overrides it needs beyond
        // these three.
        more.append(navigationItemsSourceProvider.overrideWithValue(pages));
        more.append(remoteConfigServiceProvider.overrideWithValue(&remote));
        more.append(accentColorProvider.overrideWithValue(kAccent));
        // Destroys the container of an earlier call, so references taken from that one must no
        // longer be used.
        _container = std::make_unique<state::Container>(more);
        return *_container;
    }

    // Declared before the container, which is therefore destroyed first and never outlives the
    // service it points to.
    FixedRemoteConfig remote;

private:
    std::unique_ptr<state::Container> _container;
};

QList<PageLabel> labels(const QList<NavigationItem>& items)
{
    QList<PageLabel> out;
    for (const NavigationItem& item : items) {
        out.append(item.label);
    }
    return out;
}

RemoteConfig remoteWith(qint64 store, QString more, QList<QString> carouselImages)
{
    RemoteConfig config;
    config.storeSwitch = store;
    config.moreLinksSource = std::move(more);
    // An empty image name still adds an item, which allows a carousel that has entries but no
    // pictures.
    for (const QString& image : carouselImages) {
        config.carouselItems.append(Carousel{image, QStringLiteral("https://x.example/")});
    }
    return config;
}

TEST_F(ScreenState, NavigationFollowsWidthSwitchesAndRemoteConfiguration)
{
    using P = PageLabel;
    struct Case {
        const char* name;
        std::optional<RemoteConfig> remote;
        bool openLogs;
        double width;
        QList<PageLabel> bar;
        QList<PageLabel> moreMenu;
    };
    // The plans page is shown without a configuration and with store values 1 and 2, and is hidden
    // at 0. The more page needs a link or at least one carousel item with an image. The width
    // matters only for logs: on desktop it is in the bar and therefore left out of the menu,
    // although it also has the more mode; on mobile it appears only in the menu.
    const QList<Case> cases{
        {"no remote, mobile",
         std::nullopt,
         false,
         600,
         {P::dashboard, P::plans, P::profile},
         {P::connections, P::resources}},
        {"no remote, desktop",
         std::nullopt,
         false,
         601,
         {P::dashboard, P::plans, P::profile},
         {P::connections, P::resources}},
        {"store off", remoteWith(0, "", {}), false, 601, {P::dashboard, P::profile}, {P::connections, P::resources}},
        {"store 2, more link",
         remoteWith(2, "https://m.example/", {}),
         false,
         601,
         {P::dashboard, P::plans, P::more, P::profile},
         {P::connections, P::resources}},
        {"carousel with image",
         remoteWith(1, "", {"", "https://i.example/a.png"}),
         false,
         600,
         {P::dashboard, P::plans, P::more, P::profile},
         {P::connections, P::resources}},
        {"carousel without images",
         remoteWith(1, "", {"", ""}),
         false,
         600,
         {P::dashboard, P::plans, P::profile},
         {P::connections, P::resources}},
        {"logs on, desktop",
         std::nullopt,
         true,
         1200,
         {P::dashboard, P::logs, P::plans, P::profile},
         {P::connections, P::resources}},
        {"logs on, mobile",
         std::nullopt,
         true,
         600,
         {P::dashboard, P::plans, P::profile},
         {P::connections, P::resources, P::logs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the new container is made, so its first read already sees this case's
        // configuration.
        remote.config = c.remote;
        state::Container& s = container();
        edit(s, appSettingProvider, [&c](AppSettingProps& p) { p.openLogs = c.openLogs; });
        s.notifier(viewSizeProvider).setState(Size{c.width, 700});
        EXPECT_EQ(labels(s.read(currentNavigationItemsStateProvider).value), c.bar);
        EXPECT_EQ(labels(s.read(moreToolsSelectorStateProvider).navigationItems), c.moreMenu);
    }
}

TEST_F(ScreenState, CurrentIndexIsThatOfThePageOrZero)
{
    state::Container& s = container();
    s.notifier(viewSizeProvider).setState(Size{1000, 700});
    s.notifier(currentPageLabelProvider).setState(PageLabel::profile);
    // The bar holds dashboard, plans and profile here, so profile has index 2. Connections is only
    // in the menu, not in the bar, and falls back to 0.
    EXPECT_EQ(s.read(navigationStateProvider).currentIndex(), 2);
    s.notifier(currentPageLabelProvider).setState(PageLabel::connections);
    EXPECT_EQ(s.read(navigationStateProvider).currentIndex(), 0);
}

TEST_F(ScreenState, ContentWidthMayGoNegativeAndOverlayOffsetIsFixed)
{
    state::Container& s = container();
    s.notifier(viewSizeProvider).setState(Size{100, 700});
    s.notifier(sideWidthProvider).setState(180);
    // The width is the view less the side bar, 100 - 180 = -80, and is passed on without being
    // limited to zero. Code that uses it has to cope with a negative value.
    EXPECT_EQ(s.read(contentWidthProvider), -80);
    EXPECT_EQ(s.read(dashboardStateProvider).contentWidth, -80);
    for (const double width : {100.0, 700.0, 2000.0}) {
        s.notifier(viewSizeProvider).setState(Size{width, 700});
        // The version changes together with the width, which shows that the offset depends on
        // neither.
        s.notifier(versionProvider).setState(static_cast<qint64>(width));
        EXPECT_EQ(s.read(overlayTopOffsetProvider), 96);
    }
}

TEST_F(ScreenState, FocusAndDashboardActivity)
{
    state::Container& s = container();
    QObject owner;
    const auto focus = countChanges(s, desktopWindowFocusedProvider, &owner);
    // The window counts as focused from the start, so this write changes nothing and must not
    // notify.
    s.notifier(desktopWindowFocusedProvider).setFocused(true);
    EXPECT_EQ(*focus, 0);
    EXPECT_TRUE(s.read(dashboardUiActiveProvider));
    s.notifier(desktopWindowFocusedProvider).setFocused(false);
    EXPECT_EQ(*focus, 1);
    // Without focus the dashboard is inactive on either page.
    for (const PageLabel page : {PageLabel::dashboard, PageLabel::proxies}) {
        s.notifier(currentPageLabelProvider).setState(page);
        EXPECT_FALSE(s.read(dashboardUiActiveProvider));
    }
    s.notifier(desktopWindowFocusedProvider).setFocused(true);
    // The loop left the proxies page current, so focus alone is not enough.
    EXPECT_FALSE(s.read(dashboardUiActiveProvider));
    // Focused on the dashboard, with a sheet over it and then without.
    s.notifier(currentPageLabelProvider).setState(PageLabel::dashboard);
    s.notifier(dashboardCoveredProvider).setState(true);
    EXPECT_FALSE(s.read(dashboardUiActiveProvider));
    s.notifier(dashboardCoveredProvider).setState(false);
    EXPECT_TRUE(s.read(dashboardUiActiveProvider));
}

TEST_F(ScreenState, ConnectingNeedsSubscriptionGroupsOrAccountProfileWithUrl)
{
    Profile account = testing::profileWith(Profile::accountProfileId);
    Profile withUrl = account;
    // The only difference from the other account profile is the URL, so the URL must be what makes
    // connecting possible.
    withUrl.url = QStringLiteral("https://panel.example/sub");
    struct Case {
        const char* name;
        bool valid;
        bool groups;
        QList<Profile> profiles;
        bool canConnect;
    };
    // Each of the three conditions is enough by itself. The account profile counts only when it
    // has a URL; without one it is the same as having nothing.
    const QList<Case> cases{
        {"nothing", false, false, {}, false},
        {"account profile without URL", false, false, {account}, false},
        {"account profile with URL", false, false, {withUrl}, true},
        {"groups", false, true, {}, true},
        {"valid subscription", true, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::Container& s = container({fixedProfiles(c.profiles)});
        s.notifier(subscriptionStatusProvider).setState(SubscriptionStatus{c.valid, std::nullopt});
        if (c.groups) {
            s.notifier(groupsProvider).setState({testing::group("G", GroupType::Selector, {"a"})});
        }
        EXPECT_EQ(s.read(dashboardCanConnectProvider), c.canConnect);
    }
}

TEST_F(ScreenState, IpCheckTriggerCarriesInitCounterAndCard)
{
    state::Container& s = container();
    // The last field of the trigger tells whether this card is among the dashboard widgets, so the
    // list is set to contain it.
    edit(s, appSettingProvider, [](AppSettingProps& p) { p.dashboardWidgets = {DashboardWidget::networkDetection}; });
    s.notifier(initProvider).setState(true);
    s.notifier(checkIpNumProvider).add();
    const auto trigger = s.read(checkIpProvider);
    EXPECT_TRUE(trigger.a);
    // One add takes the counter from 0 to 1, so a request for a new check shows up as a changed
    // trigger.
    EXPECT_EQ(trigger.b, 1);
    EXPECT_TRUE(trigger.c);
}

TEST_F(ScreenState, SchemeSeedIsExplicitColourElseEffectiveElseAccent)
{
    remote.config = RemoteConfig();
    remote.config->brandColor = QStringLiteral("#E91E63");
    state::Container& s = container();
    // The brand colour still applies with this variant, while the change to vibrant further down
    // ends it. The checks that expect the brand colour therefore come first.
    edit(s, themeSettingProvider, [](ThemeProps& t) { t.schemeVariant = ColorSchemeVariant::content; });
    const qint64 explicitColor = 0xFF3F51B5;
    using material::Variant;
    // The brand colour is text without an alpha part; it is read as fully opaque, so #E91E63
    // becomes 0xFFE91E63.
    EXPECT_EQ(s.read(effectivePrimaryColorProvider), 0xFFE91E63);
    // The colour in the query wins over the brand colour, and the brightness in the query decides
    // the dark flag.
    EXPECT_EQ(s.read(genColorSchemeProvider(ColorSchemeQuery{Brightness::dark, explicitColor, false})),
              material::schemeFromSeed(explicitColor, Variant::content, true));
    EXPECT_EQ(s.read(genColorSchemeProvider(ColorSchemeQuery{Brightness::light, std::nullopt, false})),
              material::schemeFromSeed(0xFFE91E63, Variant::content, false));
    // The last field of the query skips the effective colour, so the accent is used although a
    // brand colour is present.
    EXPECT_EQ(s.read(genColorSchemeProvider(ColorSchemeQuery{Brightness::light, std::nullopt, true})),
              material::schemeFromSeed(kAccent, Variant::content, false));

    // The explicit colour still follows the stored variant.
    edit(s, themeSettingProvider, [](ThemeProps& t) { t.schemeVariant = ColorSchemeVariant::vibrant; });
    EXPECT_EQ(s.read(genColorSchemeProvider(ColorSchemeQuery{Brightness::dark, explicitColor, false})),
              material::schemeFromSeed(explicitColor, Variant::vibrant, true));
    // Once the theme is the user's, the remote colour no longer applies.
    EXPECT_EQ(s.read(effectivePrimaryColorProvider), ThemeProps::defaults().primaryColor);
}

TEST_F(ScreenState, TrayIgnoresTicksAndChoicesButShowsSuspendedRunAsStarted)
{
    state::Container& s = container({fixedProfiles({})});
    QObject owner;
    // The run time is set before counting starts, so the later step to 2000 is a tick of a running
    // session and not a start.
    s.notifier(runTimeProvider).setState(1000);
    s.notifier(groupsProvider).setState({testing::group("G", GroupType::Selector, {"a", "b"})});
    const auto tray = countChanges(s, trayStateProvider, &owner);
    s.notifier(runTimeProvider).setState(2000);
    QList<Group> moved = s.read(groupsProvider);
    moved[0].now = QStringLiteral("b");
    s.notifier(groupsProvider).setState(moved);
    s.notifier(trafficsProvider).addTraffic(Traffic{1, 2});
    // Read before the check, so the zero holds for a tray state that has taken in the tick, the
    // new choice and the traffic sample.
    s.read(trayStateProvider);
    EXPECT_EQ(*tray, 0);

    // The run is suspended because the current network is on the excluded list and its name may be
    // read.
    s.notifier(locationPermissionsProvider).setState(WifiSsidPermission::granted);
    s.notifier(excludeSSIDsProvider).setState({QStringLiteral("Office")});
    s.notifier(currentSSIDProvider).setState(QStringLiteral("Office"));
    EXPECT_TRUE(s.read(suspendProvider));
    // The run time is still set while suspended, so the tray goes on showing the session as
    // started.
    EXPECT_TRUE(s.read(trayStateProvider).isStart);
    // No port is written in this test, so this is the default one.
    EXPECT_EQ(s.read(trayStateProvider).port, 7892);
}

} // namespace
} // namespace korvel::providers
