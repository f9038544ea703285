#include "pages/dashboard/dashboard_tiles.h"
#include "pages/dashboard/quick_tiles.h"
#include "pages/dashboard/status_tiles.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/subscription_card_loader.h"

#include "assets/assets.h"
#include "base/errors.h"
#include "dashboard_fixture.h"
#include "dashboard_panel_fixture.h"
#include "panel/session_expiry.h"
#include "panel_server/account_routes.h"
#include "providers/panel_action.h"
#include "providers/network_detection.h"
#include "support/event_wait.h"
#include "ui/switch.h"
#include "widgets/card.h"
#include "widgets/effects.h"
#include "widgets/tooltip_text.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;
using testing::DashboardFixture;

// Neighbouring fields get distinctive values before a switch is flipped, so a write that rebuilt
// the setting from defaults instead of changing one field would lose them and fail here.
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

    // The system proxy flag lives in a different provider from tun, so the same check is made
    // again there, with bypassDomain as the neighbour that must survive.
    auto network = f.container->read(providers::networkSettingProvider);
    network.bypassDomain = {QStringLiteral("corp.example")};
    f.set(providers::networkSettingProvider, network);
    // Asking for the opposite of the value just read makes this a real change whatever the default
    // is. The local copy is not touched by the write, so its negation is still the requested value
    // in the next check.
    setQuickSwitch(*f.container, QuickSwitch::systemProxy, !network.systemProxy);
    EXPECT_EQ(quickSwitchValue(*f.container, QuickSwitch::systemProxy), !network.systemProxy);
    EXPECT_EQ(f.container->read(providers::networkSettingProvider).bypassDomain,
              QList<QString>{QStringLiteral("corp.example")});
}

TEST(QuickTilesTest, SwitchFollowsChangesMadeElsewhereAndPressOpensTheSheet)
{
    DashboardFixture f;
    f.setSystemProxy(false);
    // The tile's callback holds a reference to this counter, so the counter is declared first and
    // outlives the tile.
    int pressed = 0;
    FeatureToggleCard tile(*f.container, QuickSwitch::systemProxy, [&pressed] { ++pressed; });
    tile.resize(220, tile.sizeHint().height());
    tile.show();
    EXPECT_FALSE(tile.toggle()->isChecked());
    // The connect button turned the system proxy on.
    f.setSystemProxy(true);
    EXPECT_TRUE(tile.toggle()->isChecked());
    // A click on the switch has to write the setting without also counting as a press on the card
    // around it: the counter stays at 0 here and reaches 1 only through the card's own click.
    tile.toggle()->click();
    EXPECT_FALSE(f.container->read(providers::networkSettingProvider).systemProxy);
    EXPECT_EQ(pressed, 0);
    tile.findChild<widgets::CommonCard*>()->click();
    EXPECT_EQ(pressed, 1);
}

TEST(StatusTilesTest, EveryOneRowTileIsFilledByItsCard)
{
    DashboardFixture f;
    screen::ScreenContext context;
    // This takes the address of the container itself, not of the fixture's handle to it.
    context.container = &*f.container;
    QWidget grid;
    // The grid is the parent of these tiles and deletes them. It is declared after the fixture, so
    // it goes first and no tile outlives the container it was given.
    const QList<QWidget*> tiles = {
        new IntranetIpTile(*f.container, &grid),
        new NetworkDetectionTile(*f.container, {}, {}, &grid),
        new FeatureToggleCard(*f.container, QuickSwitch::tun, {}, &grid),
        buildDashboardTile(DashboardWidget::landingProxyButton, context, &grid),
        buildDashboardTile(DashboardWidget::addedRulesButton, context, &grid),
    };
    grid.show();
    for (QWidget* tile : tiles) {
        // The trace below dereferences the tile, so a null from the builder has to end the test
        // before that.
        ASSERT_NE(tile, nullptr);
        SCOPED_TRACE(tile->metaObject()->className());
        // Only the width is changed. The height the tile chose for itself is kept, since that is
        // what the card is measured against.
        tile->resize(200, tile->height());
        tile->show();
        QCoreApplication::processEvents();
        // Activating the layout applies pending geometry at once; without it the card might still
        // have its earlier size when it is measured.
        tile->layout()->activate();
        auto* card = tile->findChild<widgets::CommonCard*>();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->height(), tile->height());
    }
}

// A tile's height is fixed: at a width where its title needs two lines, the title is whole and stays above what
// the tile holds at its bottom, which stays inside the tile.
TEST(StatusTilesTest, ANarrowTilesTitleTakesTwoLinesAboveItsBottomRow)
{
    DashboardFixture f;
    QWidget grid;
    auto* toggle = new FeatureToggleCard(*f.container, QuickSwitch::systemProxy, {}, &grid);
    auto* detection = new NetworkDetectionTile(*f.container, {}, {}, &grid);
    grid.show();
    // Widths where "System proxy" and "Network detection" no longer fit one line (the feature sheet's tiles are 160).
    const QList<std::pair<QWidget*, int>> tiles = {{toggle, 120}, {detection, 160}};
    // Both tiles go through the same checks, and the trace names the class so that a failure tells
    // which one it was.
    for (const auto& [tile, width] : tiles) {
        SCOPED_TRACE(tile->metaObject()->className());
        tile->resize(width, tile->height());
        tile->show();
        QCoreApplication::processEvents();
        tile->layout()->activate();
        auto* title = tile->findChild<widgets::TooltipText*>();
        ASSERT_NE(title, nullptr);
        // Exactly two lines proves that the chosen width really forces a wrap. If the title still
        // fitted on one line, the position checks below would prove nothing about wrapping.
        EXPECT_EQ(title->linesAt(title->contentsRect().width()).size(), 2);
        EXPECT_FALSE(title->hasTooltip()) << "cut: " << title->text().toStdString();
        // Mapping the point at the title's full height gives the first row below it, an exclusive
        // edge, so touching the next element is still allowed.
        const int titleBottom = title->mapTo(tile, QPoint(0, title->height())).y();
        EXPECT_LE(titleBottom, tile->height());
        // The toggle tile has a switch at its bottom. The detection tile has none, so the search
        // falls through to the box that holds its value.
        QWidget* bottom = tile->findChild<ui::Switch*>();
        if (!bottom) {
            bottom = tile->findChild<widgets::FadeThroughBox*>();
        }
        ASSERT_NE(bottom, nullptr);
        const QRect below(bottom->mapTo(tile, QPoint(0, 0)), bottom->size());
        // The switch keeps a margin of 4 around its track for the pressed layer.
        const int margin = qobject_cast<ui::Switch*>(bottom) ? 4 : 0;
        EXPECT_LE(titleBottom, below.top() + margin);
        // QRect::bottom() is top + height - 1, so 1 is added to get the exclusive edge. A switch
        // at top 40 with height 20 has bottom 59 and edge 60; less its margin of 4, the visible
        // part ends at 56.
        EXPECT_LE(below.bottom() + 1 - margin, tile->height());
    }
}

TEST(StatusTilesTest, FlagsAndIntranetStates)
{
    // Each letter becomes a regional indicator, counted from U+1F1E6 for A: U is 20 further on,
    // giving U+1F1FA, and S is 18 further on, giving U+1F1F8. Lower and upper case work alike, and
    // a code that is not two letters long comes back unchanged.
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("us")), QStringLiteral("\U0001F1FA\U0001F1F8"));
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("JP")), QStringLiteral("\U0001F1EF\U0001F1F5"));
    EXPECT_EQ(countryCodeToEmoji(QStringLiteral("USA")), QStringLiteral("USA"));
    EXPECT_EQ(countryCodeToEmoji(QString()), QString());

    // A missing value and an empty one are different states: the first still waits and spins, the
    // second is an answer that there is no address.
    EXPECT_EQ(intranetShown(std::nullopt), IntranetShown::spinner);
    EXPECT_EQ(intranetShown(QString()), IntranetShown::noNetwork);
    EXPECT_EQ(intranetShown(QStringLiteral("192.168.1.5")), IntranetShown::address);

    DashboardFixture f;
    // The tile is never shown and no events are processed here, so its state has to follow the
    // provider within the call that sets it.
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
    // The counting callback takes the place of the detection run. Building the tile must not call
    // it; only showing the tile does.
    NetworkDetectionTile tile(*f.container, [&checks] { ++checks; }, {});
    EXPECT_EQ(checks, 0);
    tile.show();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(tile.shown(), DetectionShown::loading);
    // Hiding and showing again must start another check, not reuse the first one.
    tile.hide();
    tile.show();
    EXPECT_EQ(checks, 2);

    // With the first field false, the second one decides: an IpInfo gives the address view with
    // its flag, and nullopt gives the timeout view with no flag.
    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, IpInfo{QStringLiteral("8.8.4.4"), "us"}});
    EXPECT_EQ(tile.shown(), DetectionShown::address);
    EXPECT_EQ(tile.value(), QStringLiteral("8.8.4.4"));
    EXPECT_EQ(tile.flag(), countryCodeToEmoji(QStringLiteral("us")));
    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, std::nullopt});
    EXPECT_EQ(tile.shown(), DetectionShown::timeout);
    EXPECT_EQ(tile.value(), QStringLiteral("Timeout"));
    EXPECT_TRUE(tile.flag().isEmpty());
}

TEST(StatusTilesTest, TheFlagOfTheDetectedAddressIsSetInTheClientsColourEmojiFont)
{
    DashboardFixture f;
    // The check does nothing, so the only result this tile gets is the one set below.
    NetworkDetectionTile tile(*f.container, [] {}, {});
    tile.show();
    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, IpInfo{QStringLiteral("8.8.4.4"), "jp"}});
    const QList<QLabel*> labels = tile.findChildren<QLabel*>();
    // The tile holds several labels, so the flag's is found by its text.
    const auto flag = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == tile.flag(); });
    ASSERT_NE(flag, labels.end());
    // Qt tries the families of a font in order, so the emoji family has to come first to be the
    // one used for the flag.
    const QStringList families = (*flag)->font().families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), assets::emojiFamily());
    // Matching names would not reveal a font that was never loaded; this asks the font database
    // whether the family is really there.
    EXPECT_TRUE(QFontDatabase::hasFamily(families.first())) << "a family the client has, or the flag shows as letters";
}

// In a tile two to a row of the feature sheet (160 wide) the title takes the header row but for the flag, the gaps
// and a square information button of 16 without padding.
TEST(StatusTilesTest, TheDetectionTitleKeepsTheHeaderRowButForASquareInformationButton)
{
    DashboardFixture f;
    NetworkDetectionTile tile(*f.container, [] {}, {});
    tile.resize(160, tile.height());
    tile.show();
    f.set(providers::networkDetectionProvider, NetworkDetectionState{false, IpInfo{QStringLiteral("8.8.4.4"), "jp"}});
    // The flag arrives after the tile is shown and takes room in the header, so the layout has to
    // settle again before positions are read.
    QCoreApplication::processEvents();
    const QAbstractButton* info = tile.tipButton();
    const widgets::TooltipText* title = tile.titleLabel();
    ASSERT_TRUE(info && title);
    EXPECT_EQ(info->size(), QSize(16, 16));
    const QPoint infoAt = info->mapTo(&tile, QPoint(0, 0));
    // The button's left edge plus its width is its exclusive right edge, which has to meet the
    // card's right inset. With an inset of 12, for example, the button would start at 160 - 12 -
    // 16 = 132.
    EXPECT_EQ(infoAt.x() + info->width(), 160 - widgets::baseInfoEdgeInsets().right());
    // The title may run up to a gap of 2 before the button: with the button at 132 it would end at
    // 130.
    EXPECT_EQ(title->mapTo(&tile, QPoint(title->width(), 0)).x() + 2, infoAt.x());
}

// The co_return is never reached, but it makes this function a coroutine. The exception is
// therefore kept in the task and comes out where the task is awaited, not at the call.
QCoro::Task<> refusedRefresh()
{
    throw Error("Connection refused");
    co_return;
}

// The card's refresh over the real panel action, panel client and session expiry, against the stand-in panel.
struct LoaderRig {
    // Declared first, so it is destroyed last: the loader below works on this panel's container
    // and must go before it.
    testing::StandInPanelFixture panel;
    // Holds force, subscribe and swallow of each refresh, noted before the refresh runs, so failed
    // and unfinished ones are listed too.
    QList<std::tuple<bool, bool, bool>> refreshes;
    int toLogin = 0;
    // The next refresh fails before it reaches the panel.
    bool failNext = false;
    // Built at the end of the constructor, once its hooks are complete. The hooks capture this, so
    // the rig has to stay where it was constructed.
    std::unique_ptr<SubscriptionCardLoader> loader;

    LoaderRig()
    {
        state::Container* container = &panel.states();
        CardRefreshHooks hooks;
        // The token is looked up at each call, so signing in after the rig is built still counts.
        hooks.signedIn = [this] { return panel.api.getToken().has_value(); };
        hooks.refresh = [this, container](bool force, bool subscribe, bool swallow) {
            refreshes.append({force, subscribe, swallow});
            if (failNext) {
                // Cleared before failing, so exactly one refresh is refused and a retry goes
                // through to the panel.
                failNext = false;
                return refusedRefresh();
            }
            // The third argument is fixed at false and is not recorded; the last flag of the
            // recorded tuple is the fourth argument here.
            return container->notifier(providers::panelActionProvider)
                .refreshPanelDataSilently(force, subscribe, false, swallow);
        };
        hooks.isSessionInvalid = [](std::exception_ptr error) {
            return korvel::panel::isSessionInvalidApiError(error);
        };
        // This lambda is itself a coroutine, so its captures live in the hook object and not in
        // the coroutine's frame: the hook must stay alive until the task has finished. The calls
        // object is a local and is kept in the frame.
        hooks.toLoginAfterSessionExpired = [this, container]() -> QCoro::Task<> {
            ++toLogin;
            const providers::PanelCalls calls = container->read(providers::panelCallsProvider);
            co_await calls.navigateToLoginAfterSessionExpired();
        };
        loader = std::make_unique<SubscriptionCardLoader>(*container, hooks);
    }

    // The account's routes answer with a server failure until restored.
    void breakAccount()
    {
        for (const char* route : {"info", "subscribe"}) {
            panel.panel.handleApi(standin::accountPath(PanelKind::v2board, route), [](const standin::HttpRequest&) {
                return standin::HttpReply::json(Json{{"message", "Server busy"}}, 500);
            });
        }
    }
    // The handlers get the same account object the tests hold, so a token changed on it after this
    // call still takes effect.
    void restoreRoutes() { standin::installAccountRoutes(panel.panel, panel.account); }
};

TEST(SubscriptionCardLoaderTest, SignedOutShowsTheDataAtOnce)
{
    LoaderRig rig;
    // A loader counts as loading before it is started, so a card attached early shows no empty
    // data.
    EXPECT_TRUE(rig.loader->loading());
    awaitTask(rig.loader->start());
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_FALSE(rig.loader->failed());
    // Signed out, the loader must end its loading without calling the refresh hook at all, and so
    // without a request.
    EXPECT_TRUE(rig.refreshes.isEmpty());
    EXPECT_EQ(rig.panel.requestsTo("info"), 0);
}

// The panel's notifiers keep a failed fetch to themselves: the visible refresh ends, and with nothing cached the
// block shows its empty data rather than an error.
TEST(SubscriptionCardLoaderTest, AFailingPanelEndsTheLoadingWithNothingToShow)
{
    LoaderRig rig;
    rig.panel.signIn();
    rig.breakAccount();
    // Started but not awaited, so that the loading state can be seen while the refresh is under
    // way.
    auto start = korvel::testing::start(rig.loader->start());
    EXPECT_TRUE(rig.loader->loading());
    // The visible refresh is forced, includes the subscription and does not swallow errors. It is
    // already recorded when start() first gives up control.
    EXPECT_EQ(rig.refreshes, (QList<std::tuple<bool, bool, bool>>{{true, true, false}}));
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_FALSE(rig.loader->failed());
    // Shows that the panel was really asked and the loading did not end merely because the refresh
    // was skipped. The number of attempts is left open.
    EXPECT_GE(rig.panel.requestsTo("info"), 1);
    SubscriptionCard card(rig.panel.states(), {}, {});
    // The card is given a plain pointer to the loader; it is declared after the rig and so is
    // destroyed before it.
    card.setLoader(rig.loader.get());
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::data);
    EXPECT_EQ(card.view().expiryText, QStringLiteral("Infinite"));
}

// A refresh that fails outward (before the panel is reached) with nothing cached shows the error view; Retry runs
// the real refresh and the panel's subscription shows.
TEST(SubscriptionCardLoaderTest, AFailedVisibleRefreshShowsTheErrorAndRetryLoadsFromThePanel)
{
    LoaderRig rig;
    rig.panel.signIn();
    rig.failNext = true;
    awaitTask(rig.loader->start());
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_TRUE(rig.loader->failed());

    SubscriptionCard card(rig.panel.states(), {}, {});
    card.setLoader(rig.loader.get());
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::error);
    card.resize(400, card.sizeHint().height());
    card.show();
    // Retry is hit by its position on the card, so the card has to be sized and shown first for
    // the rectangle to be where it is painted.
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.retryRect().center().toPoint());
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::loading);
    ASSERT_TRUE(waitUntil([&] { return !rig.loader->loading(); }));
    EXPECT_EQ(card.shown(), SubscriptionCard::Shown::data);
    // The end of loading and the stored subscription are waited for separately, so the test does
    // not depend on which comes first.
    ASSERT_TRUE(waitUntil([&] { return rig.panel.states().read(providers::subscribeInfoProvider).has_value(); }));
    EXPECT_EQ(rig.panel.states().read(providers::subscribeInfoProvider)->plan.id, rig.panel.account->planId);
    // An ordinary failure must not be taken for an ended session, which would have led to the
    // login page.
    EXPECT_EQ(rig.toLogin, 0);
}

TEST(SubscriptionCardLoaderTest, CachedDataStaysOnScreenAndAnEndedSessionGoesToLogin)
{
    LoaderRig rig;
    rig.panel.signIn();
    SubscribeInfo cached;
    cached.plan.id = 3;
    cached.transferEnable = 500;
    rig.panel.cacheSubscription(cached);

    // A visible refresh failing while something is cached keeps the data.
    rig.breakAccount();
    // Called directly, since start() would choose the silent refresh when data is cached; the
    // argument false asks for the visible one.
    awaitTask(rig.loader->fetch(false));
    EXPECT_FALSE(rig.loader->loading());
    EXPECT_FALSE(rig.loader->failed());

    // Cached: the data view at once and a silent refresh; the panel no longer knows the token.
    rig.restoreRoutes();
    // Only the panel's side changes: the client still sends its old token, which the panel now
    // refuses.
    rig.panel.account->token = QStringLiteral("rotated");
    // Drops the entry of the visible fetch above, so the comparison below sees only what start()
    // asked for.
    rig.refreshes.clear();
    auto start = korvel::testing::start(rig.loader->start());
    EXPECT_FALSE(rig.loader->loading());
    // The silent refresh is the reverse of the visible one: not forced, without the subscription,
    // and with errors swallowed.
    EXPECT_EQ(rig.refreshes, (QList<std::tuple<bool, bool, bool>>{{false, false, true}}));
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    EXPECT_FALSE(rig.loader->failed());
    EXPECT_TRUE(waitUntil([&] { return rig.panel.shell.events.contains(QStringLiteral("login")); }));
    // The stored token has to be gone by the time the login page is opened.
    EXPECT_EQ(rig.panel.api.getToken(), std::nullopt);
}

} // namespace
} // namespace korvel::dashboard
