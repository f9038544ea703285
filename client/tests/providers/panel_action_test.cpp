/*
 * Drives the panel action against a scripted panel, a manual clock and a log of what the shell was
 * asked to show, and judges it by request counters, the badge and that log. run() waits until a
 * task has ended, while start() followed by settle() leaves it waiting at a held gate or on the
 * clock, so a test can change the token or start a second refresh in between. fresh() replaces the
 * container but keeps the stores, the panel with its counters, and the clock.
 */
#include "providers/panel_action.h"

#include "panel_fixture.h"
#include "l10n/app_localizations.h"
#include "providers/setting_providers.h"

namespace korvel::providers {
namespace {

using korvel::testing::settle;
using korvel::testing::waitUntil;

class PanelActionTest : public testing::PanelTest {
protected:
    // Looked up on each call because fresh() replaces the container; a reference kept from before
    // belongs to the old one.
    PanelAction& action() { return states().notifier(panelActionProvider); }
};

TEST_F(PanelActionTest, NonForcedRefreshesAreThrottledForThirtySecondsAndForcedOnesLeaveTheThrottle)
{
    run(action().refreshPanelDataSilently(false, true));
    EXPECT_EQ(panel.sessionWaits, 1);
    EXPECT_EQ(panel.userInfoCalls, 1);
    EXPECT_EQ(panel.subscribeCalls, 1);
    clock.advance(10'000);
    run(action().refreshPanelDataSilently(false, true));
    // The session wait tells a throttled run from one that ran but found its data fresh: a
    // throttled run does not even get that far.
    EXPECT_EQ(panel.sessionWaits, 1);

    // Forced: at once, every fetch again.
    run(action().refreshPanelDataSilently(true, true));
    EXPECT_EQ(panel.sessionWaits, 2);
    EXPECT_EQ(panel.userInfoCalls, 2);
    EXPECT_EQ(panel.subscribeCalls, 2);
    EXPECT_EQ(panel.statCalls, 2);

    // 30 s after the non-forced run, not after the forced one.
    clock.advance(20'000);
    // The clock stands at 30 s, the forced run was at 10 s. Had that run restarted the throttle,
    // only 20 s would have passed and the session waits would stay at 2.
    run(action().refreshPanelDataSilently(false, true));
    EXPECT_EQ(panel.sessionWaits, 3);
    // The notifiers' own 300 s freshness kept those requests away.
    EXPECT_EQ(panel.userInfoCalls, 2);
    EXPECT_EQ(panel.subscribeCalls, 2);
}

TEST_F(PanelActionTest, ForcedRefreshDuringAnotherWaitsThenRunsInFull)
{
    panel.hold();
    auto first = start(action().refreshPanelDataSilently(false, true));
    settle(10);
    auto forced = start(action().refreshPanelDataSilently(true, true));
    settle(10);
    // The first run is stopped at the gate inside its user info fetch. A count of 1 shows that the
    // forced run has not begun its own fetches.
    EXPECT_EQ(panel.userInfoCalls, 1);
    panel.release();
    EXPECT_TRUE(waitUntil([&] { return first->done && forced->done; }));
    EXPECT_EQ(panel.userInfoCalls, 2);
    EXPECT_EQ(panel.statCalls, 2);
}

TEST_F(PanelActionTest, StartUpRefreshSkipsTheSubscription)
{
    action().refreshPanelDataInBackground();
    EXPECT_TRUE(waitUntil([&] { return panel.statCalls == 1; }));
    // Leaves time for a stray subscription request to show up before the count of 0 is checked.
    settle(10);
    EXPECT_EQ(panel.userInfoCalls, 1);
    EXPECT_EQ(panel.withdrawCalls, 1);
    EXPECT_EQ(panel.subscribeCalls, 0);
    EXPECT_EQ(panel.badge, (QList<qint64>{2, 1}));
}

TEST_F(PanelActionTest, NothingWithoutSessionOrApiBase)
{
    panel.baseUrl.clear();
    run(action().refreshPanelDataSilently(true, true));
    panel.baseUrl = QStringLiteral("https://panel.example/");
    panel.token.reset();
    run(action().refreshPanelDataSilently(true, true));
    // The counters add up over both runs, so a sum of 0 covers the missing address as well as the
    // missing token.
    EXPECT_EQ(panel.userInfoCalls + panel.subscribeCalls + panel.statCalls, 0);
}

TEST_F(PanelActionTest, StatisticsOfAPreviousSessionDoNotReachTheBadge)
{
    panel.hold();
    auto stat = start(action().refreshUserStatSilently(true));
    settle(10);
    // The token changes while the statistics request is held, so its reply arrives under another
    // session than the one that asked.
    panel.token = QStringLiteral("token-b");
    panel.release();
    EXPECT_TRUE(waitUntil([&] { return stat->done; }));
    // The badge is empty until updateTicketUnread is called, so this also rules out a call with an
    // empty list.
    EXPECT_FALSE(panel.badge);
}

TEST_F(PanelActionTest, CachesAreRestoredAtStart)
{
    // Without a plan the restored status must be invalid, although the subscription itself comes
    // back from the cache unchanged.
    panel.subscription.plan.id = 0;
    panel.subscription.subscribeUrl = QStringLiteral("https://panel.example/s/abc");
    run(action().refreshPanelDataSilently(true, true, true));
    // The refresh can end before its cache writes do. Both entries must be stored before the
    // restart, or there would be nothing to restore.
    EXPECT_TRUE(waitUntil([&] { return stored("cached_user_info") && stored("cached_subscribe_info"); }));
    settle(20);

    fresh();
    EXPECT_FALSE(states().read(userInfoStateProvider));
    run(action().restorePanelCache());
    EXPECT_EQ(states().read(userInfoStateProvider), panel.user);
    EXPECT_EQ(states().read(subscribeInfoStateProvider), panel.subscription);
    EXPECT_EQ(states().read(currencySymbolStateProvider), "$");
    const SubscriptionStatus status = states().read(subscriptionStatusProvider);
    EXPECT_FALSE(status.isValid);
    EXPECT_EQ(status.message, l10n::AppLocalizationTexts().noPlan());
    // Still the one request from before the restart: the restored values came from the stores.
    EXPECT_EQ(panel.userInfoCalls, 1);
}

TEST_F(PanelActionTest, UpdateDialogAndItsOutcome)
{
    struct Case {
        const char* name;
        Json result;
        bool forced;
        QList<QUrl> opened;
        // The snack bar shown: 0 none, 1 the missing link, 2 the link that does not open.
        int snackBar;
    };
    const QList<Case> cases{
        {"forced as integer",
         Json{{"version", "2.0"}, {"forceUpdate", 1}, {"download_url", "https://d.example/k.exe"}},
         true,
         {QUrl(QStringLiteral("https://d.example/k.exe"))},
         0},
        {"forced as text",
         Json{{"forceUpdate", "1"}, {"download_url", "https://d.example/k.exe"}},
         true,
         {QUrl(QStringLiteral("https://d.example/k.exe"))},
         0},
        {"not forced",
         Json{{"forceUpdate", 0}, {"download_url", "https://d.example/k.exe"}},
         false,
         {QUrl(QStringLiteral("https://d.example/k.exe"))},
         0},
        {"no link", Json{{"forceUpdate", "yes"}}, false, {}, 1},
        {"plain http elsewhere", Json{{"download_url", "http://d.example/k.exe"}}, false, {}, 2},
        {"other scheme", Json{{"download_url", "file:///C:/k.exe"}}, false, {}, 2},
        {"http on loopback",
         Json{{"download_url", "http://127.0.0.1:8080/k.exe"}},
         false,
         {QUrl(QStringLiteral("http://127.0.0.1:8080/k.exe"))},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning in place empties the log but keeps its address, which the callbacks from ui()
        // hold. It also sets the answer back to true, so the offer is accepted.
        shell = testing::ShellLog();
        fresh();
        run(action().checkUpdateResultHandle(c.result, false));
        // Must stop the test on failure, since the next line reads the first offer.
        ASSERT_EQ(shell.offers.size(), 1);
        EXPECT_EQ(shell.offers[0].forced, c.forced);
        EXPECT_EQ(shell.opened, c.opened);
        const l10n::AppLocalizationTexts texts;
        const QList<QString> snackBars[] = {{}, {texts.updateApiNoDownloadLink()}, {texts.unableToOpenLink()}};
        EXPECT_EQ(shell.snackBars, snackBars[c.snackBar]);
    }
}

TEST_F(PanelActionTest, UpdateTextsFallBackAndDecliningOpensNothing)
{
    shell.answer = false;
    run(action().checkUpdateResultHandle(Json{{"download_url", "https://d.example/k.exe"}}, true));
    ASSERT_EQ(shell.offers.size(), 1);
    EXPECT_EQ(shell.offers[0].version, l10n::AppLocalizationTexts().newVersion());
    EXPECT_EQ(shell.offers[0].body, l10n::AppLocalizationTexts().newVersionAvailable());
    EXPECT_TRUE(shell.opened.isEmpty());
    // Declining is not reported, even though the second argument marks the check as the user's
    // own.
    EXPECT_TRUE(shell.messages.isEmpty());
}

TEST_F(PanelActionTest, NoNewerVersionIsToldOnlyToTheUser)
{
    const l10n::AppLocalizationTexts texts;
    run(action().checkUpdateResultHandle(std::nullopt, false));
    EXPECT_TRUE(shell.messages.isEmpty());
    run(action().checkUpdateResultHandle(std::nullopt, true));
    EXPECT_EQ(shell.messages, QList<QString>{texts.checkUpdate() + QStringLiteral(" / ") + texts.checkUpdateError()});
    // A result that is no map fails the handling: told to the user only.
    shell.messages.clear();
    run(action().checkUpdateResultHandle(Json::array(), false));
    EXPECT_TRUE(shell.messages.isEmpty());
    // Only the title at the start is fixed here; the rest of the message may vary.
    run(action().checkUpdateResultHandle(Json::array(), true));
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].startsWith(texts.checkUpdate()));
    EXPECT_FALSE(shell.messages[0].contains(QStringLiteral("处理")));
}

TEST_F(PanelActionTest, AutomaticCheckWaitsAndFollowsTheSetting)
{
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        // The counter belongs to the panel, which outlives fresh(), so the count of the previous
        // round has to be removed by hand.
        panel.updateCalls = 0;
        fresh();
        auto& settings = states().notifier(appSettingProvider);
        AppSettingProps props = settings.state();
        props.autoCheckUpdate = enabled;
        settings.setState(props);
        auto check = start(action().scheduleAutoCheckUpdateAfterUiReady());
        settle(10);
        // Holds in both rounds: the wait comes first even when the setting is off. Only the clock
        // ends it, and 600 ms is enough.
        EXPECT_FALSE(check->done);
        clock.advance(600);
        EXPECT_TRUE(waitUntil([&] { return check->done; }));
        EXPECT_EQ(panel.updateCalls, enabled ? 1 : 0);
    }
}

} // namespace
} // namespace korvel::providers
