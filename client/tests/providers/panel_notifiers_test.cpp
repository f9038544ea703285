/*
 * Checks how the panel notifiers fetch, share, throttle, cache and drop data, using the scripted
 * panel and manual clock of the fixture. The usual course is to hold the gate, start one or more
 * fetches, change the token, the failure or the state while they wait, then release the gate and
 * compare request counts with what the container shows. Panel settings and counters outlive
 * fresh(), so loops over cases set them again or compare with a recorded count. Cache writes may
 * end after the fetch that caused them, so tests poll for them.
 */
#include "providers/panel_notifiers.h"

#include "l10n/app_localizations.h"
#include "panel_fixture.h"

namespace korvel::providers {
namespace {

using korvel::testing::settle;

class PanelNotifiers : public testing::PanelTest {};

TEST_F(PanelNotifiers, SubscriptionFetchesAtTheSameMomentShareOneRequest)
{
    auto& subscription = states().notifier(subscribeInfoStateProvider);
    // The gate must be closed before the first fetch starts; otherwise that fetch could end before
    // the second one begins and there would be nothing to share.
    panel.hold();
    auto first = start(subscription.fetchSubscribeInfoIfNeeded());
    auto second = start(subscription.fetchSubscribeInfoIfNeeded());
    settle(10);
    EXPECT_EQ(panel.subscribeCalls, 1);
    EXPECT_FALSE(first->done || second->done);
    panel.release();
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return first->done && second->done; }));
    // Still 1 after the release: the second caller was served by the first request and did not
    // send its own.
    EXPECT_EQ(panel.subscribeCalls, 1);
    EXPECT_TRUE(states().read(subscribeInfoStateProvider));
}

TEST_F(PanelNotifiers, ForcedSubscriptionFetchWaitsAndRepeatsOnlyAfterAFailure)
{
    struct Case {
        const char* name;
        bool firstFails;
        int requests;
    };
    // A forced fetch first waits for the one already running. If that one succeeded, its data is
    // new enough and 1 request is all; if it failed, the forced fetch asks itself, which makes 2,
    // recorded as false and then true.
    for (const Case c : {Case{"waited-for fetch succeeded just now", false, 1}, Case{"it failed", true, 2}}) {
        SCOPED_TRACE(c.name);
        fresh();
        panel.subscribeCalls = 0;
        panel.subscribeForced.clear();
        auto& subscription = states().notifier(subscribeInfoStateProvider);
        panel.hold();
        if (c.firstFails) {
            panel.failure = QStringLiteral("network down");
        }
        auto first = start(subscription.fetchSubscribeInfoIfNeeded());
        auto forced = start(subscription.fetchSubscribeInfoIfNeeded(true));
        settle(10);
        EXPECT_EQ(panel.subscribeCalls, 1);
        panel.release();
        // Must come after release(). A held fetch looks at `failure` only once the gate opens, so
        // clearing it earlier would let the first fetch succeed and give 1 request where 2 are
        // expected. The repeated request is not held, because release() removes the gate before it
        // wakes the waiting fetch.
        panel.failure.reset();
        EXPECT_TRUE(korvel::testing::waitUntil([&] { return first->done && forced->done; }));
        EXPECT_EQ(panel.subscribeCalls, c.requests);
        if (c.requests == 2) {
            EXPECT_EQ(panel.subscribeForced, (QList<bool>{false, true}));
        }
    }
}

TEST_F(PanelNotifiers, UserInfoIsFetchedAgainOnlyAfterThreeHundredSeconds)
{
    auto& userInfo = states().notifier(userInfoStateProvider);
    run(userInfo.fetchUserInfoIfNeeded());
    EXPECT_EQ(panel.userInfoCalls, 1);
    // At exactly 300 s the data still counts as fresh; one second later it does not.
    clock.advance(300'000);
    run(userInfo.fetchUserInfoIfNeeded());
    EXPECT_EQ(panel.userInfoCalls, 1);
    clock.advance(1'000);
    run(userInfo.fetchUserInfoIfNeeded());
    EXPECT_EQ(panel.userInfoCalls, 2);
    // The plain fetch ignores the age of the data: it asks again although no time has passed.
    run(userInfo.fetchUserInfo());
    EXPECT_EQ(panel.userInfoCalls, 3);
}

TEST_F(PanelNotifiers, CurrencyRefreshIsThrottledUnlessForcedAndKeepsTheSymbolWithoutOne)
{
    auto& currency = states().notifier(currencySymbolStateProvider);
    run(currency.refresh());
    EXPECT_EQ(states().read(currencySymbolStateProvider), "$");
    clock.advance(599'000);
    run(currency.refresh());
    EXPECT_EQ(panel.withdrawCalls, 1);

    // This reply has no currency symbol. The forced refresh does send its request, but the "$"
    // already known must stay.
    panel.withdraw = Json{{"withdraw_methods", Json::array()}};
    run(currency.refresh(true));
    EXPECT_EQ(panel.withdrawCalls, 2);
    EXPECT_EQ(states().read(currencySymbolStateProvider), "$");
    // The cache write is not awaited by refresh(), so poll for it. The result is not checked here
    // because the comparison below fails if the value never arrives.
    korvel::testing::waitUntil(
        [&] { return run(plain.getString(QStringLiteral("cached_currency_symbol"))).has_value(); });
    EXPECT_EQ(run(plain.getString(QStringLiteral("cached_currency_symbol"))), "$");

    run(currency.clear());
    EXPECT_EQ(states().read(currencySymbolStateProvider), "¥");
    // No polling needed: clear() has removed the stored value by the time its task ends.
    EXPECT_FALSE(run(plain.getString(QStringLiteral("cached_currency_symbol"))));
}

TEST_F(PanelNotifiers, CurrencyRefreshGivesUpAfterFiveSecondsAndTriesAgainNextTime)
{
    auto& currency = states().notifier(currencySymbolStateProvider);
    const QString before = states().read(currencySymbolStateProvider);
    panel.hold();
    auto slow = start(currency.refresh());
    settle(10);
    // One millisecond short of the limit the refresh must still be waiting; the next one ends it.
    clock.advance(4'999);
    settle(10);
    EXPECT_FALSE(slow->done);
    clock.advance(1);
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return slow->done; }));
    // Giving up counts as a normal end: the caller sees no error and the old symbol stays.
    EXPECT_FALSE(slow->error);
    EXPECT_EQ(states().read(currencySymbolStateProvider), before);
    // Without this the gate would hold the next refresh too.
    panel.release();
    // The failed refresh recorded no time: the next one asks again.
    clock.advance(1'000);
    panel.withdraw = Json{{"currency_symbol", "€"}};
    run(currency.refresh());
    EXPECT_EQ(panel.withdrawCalls, 2);
    EXPECT_EQ(states().read(currencySymbolStateProvider), "€");
}

TEST_F(PanelNotifiers, SessionFailureLeadsToLoginAndChangesNothing)
{
    auto& userInfo = states().notifier(userInfoStateProvider);
    run(userInfo.fetchUserInfo());
    panel.failure = QStringLiteral("status: 401");
    // A different address in the panel would reveal a write that should not happen: the state must
    // keep the one from the first, successful fetch.
    panel.user.email = QStringLiteral("other@example.com");
    run(userInfo.fetchUserInfo());
    run(states().notifier(subscribeInfoStateProvider).fetchSubscribeInfo());
    // One navigation for the user info and one for the subscription, both failing with 401.
    EXPECT_EQ(panel.navigations, 2);
    EXPECT_EQ(states().read(userInfoStateProvider)->email, "a@example.com");
    EXPECT_FALSE(states().read(subscribeInfoStateProvider));

    // A failure without 401 in its text is no session failure, so the navigation count stays at 2.
    panel.failure = QStringLiteral("timeout");
    run(userInfo.fetchUserInfo());
    EXPECT_EQ(panel.navigations, 2);
}

TEST_F(PanelNotifiers, FetchReturningInAnotherSessionWritesNothing)
{
    struct Case {
        const char* name;
        // Runs while the three fetches are held at the gate.
        std::function<void(state::Container&, testing::ScriptedPanel&)> meanwhile;
        // Notices are asked for again under a changed token; what the old one fetched is still not written.
        int noticeRequestsAfter = 0;
    };
    const QList<Case> cases{
        {"sign-out", [](state::Container&, testing::ScriptedPanel& p) { p.token.reset(); }},
        {"account switch", [](state::Container&, testing::ScriptedPanel& p) { p.token = QStringLiteral("token-b"); },
         1},
        {"clear with the same token",
         [](state::Container& s, testing::ScriptedPanel&) {
             // The token stays the same here, so comparing tokens alone could not tell that the
             // held replies are out of date; clearing has to make them so.
             s.notifier(userInfoStateProvider).clearUserInfo();
             s.notifier(subscribeInfoStateProvider).clearSubscribeInfo();
             s.notifier(clientNoticesProvider).clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases before this one removed or replaced the token, and the new container must
        // start signed in with the first one.
        panel.token = QStringLiteral("token-a");
        fresh();
        panel.notices = {Json{{"id", 1}}};
        panel.hold();
        auto user = start(states().notifier(userInfoStateProvider).fetchUserInfo());
        auto subscription = start(states().notifier(subscribeInfoStateProvider).fetchSubscribeInfo());
        auto notices = start(states().notifier(clientNoticesProvider).refresh());
        settle(10);
        // Recorded and not assumed, since the counter carries over from earlier cases.
        const int asked = panel.noticesCalls;
        c.meanwhile(states(), panel);
        // Replies are copied after the gate opens, so a request ending after the release carries
        // id 2. That notices were asked for again shows in the request count.
        panel.notices = {Json{{"id", 2}}};
        panel.release();
        EXPECT_TRUE(korvel::testing::waitUntil([&] { return user->done && subscription->done && notices->done; }));
        settle(10);
        EXPECT_FALSE(states().read(userInfoStateProvider));
        EXPECT_FALSE(states().read(subscribeInfoStateProvider));
        // The stores are shared by the three cases, so a cache entry written by any of them would
        // show up here.
        EXPECT_FALSE(stored("cached_user_info"));
        EXPECT_FALSE(stored("cached_subscribe_info"));
        EXPECT_TRUE(korvel::testing::waitUntil([&] { return panel.noticesCalls == asked + c.noticeRequestsAfter; }));
        settle(10);
        const QList<Json> shown = states().read(clientNoticesProvider).valueOrNull().value_or(QList<Json>());
        EXPECT_EQ(shown, c.noticeRequestsAfter > 0 ? panel.notices : QList<Json>());
    }
}

TEST_F(PanelNotifiers, StatusOfASubscription)
{
    // A fixed present, passed in as an argument: 1,800,000,000 lies after it and 1,600,000,000
    // before it, whatever the real date is.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SubscribeInfo noPlan;
    // The future expiry must not help: the missing plan decides first and gives "none".
    noPlan.expiredAt = 1'800'000'000;
    SubscribeInfo expired;
    expired.plan.id = 3;
    expired.expiredAt = 1'600'000'000;
    SubscribeInfo valid;
    valid.plan.id = 3;
    struct Case {
        const char* name;
        SubscribeInfo info;
        SubscriptionStatus status;
    };
    for (const Case& c : {Case{"no plan, future expiry", noPlan, {false, QStringLiteral("none")}},
                          Case{"expired plan", expired, {false, QStringLiteral("expired")}},
                          Case{"plan without expiry", valid, {true, std::nullopt}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(subscriptionStatusFromInfo(c.info, QStringLiteral("none"), QStringLiteral("expired"), now), c.status);
    }

    QObject owner;
    int told = 0;
    states().changes(subscriptionStatusProvider, &owner, [&told](const SubscriptionStatus&) { ++told; });
    auto& status = states().notifier(subscriptionStatusProvider);
    status.setState({true, std::nullopt});
    status.setState({true, std::nullopt});
    status.setState({false, QStringLiteral("x")});
    status.setState({false, QStringLiteral("x")});
    EXPECT_EQ(told, 3);
}

TEST_F(PanelNotifiers, NoticesSignedOutEmptyWithoutRequest)
{
    // Reading the provider builds it, and building already sends the one request.
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return states().read(clientNoticesProvider).hasData(); }));
    EXPECT_EQ(panel.noticesCalls, 1);
    panel.token.reset();
    run(states().notifier(clientNoticesProvider).refresh());
    // Signed out, refresh() must replace the shown list with an empty one and send nothing, so the
    // count does not move.
    EXPECT_EQ(panel.noticesCalls, 1);
    EXPECT_EQ(states().read(clientNoticesProvider), ClientNotices::Value::data({}));
}

TEST_F(PanelNotifiers, NoticesFetchedWhileTheTokenIsRenewedAreAskedForAgain)
{
    // Closed before the first read, because that read starts the fetch.
    panel.hold();
    EXPECT_TRUE(states().read(clientNoticesProvider).isLoading());
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return panel.noticesCalls == 1; }));
    // The held request was asked under token-a, so its reply no longer fits. The notifier asks
    // once more under token-b, which brings the count to 2, and the list stays loading until that
    // reply is in.
    panel.token = QStringLiteral("token-b");
    panel.release();
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return states().read(clientNoticesProvider).hasData(); }));
    EXPECT_EQ(panel.noticesCalls, 2);
    EXPECT_EQ(states().read(clientNoticesProvider), ClientNotices::Value::data(panel.notices));
}

TEST_F(PanelNotifiers, NoticeFailures)
{
    panel.failure = QStringLiteral("status: 401");
    // Built while the session fails: an empty list; reloaded: an error.
    EXPECT_TRUE(korvel::testing::waitUntil([&] { return !states().read(clientNoticesProvider).isLoading(); }));
    EXPECT_EQ(states().read(clientNoticesProvider), ClientNotices::Value::data({}));
    run(states().notifier(clientNoticesProvider).refresh());
    EXPECT_TRUE(states().read(clientNoticesProvider).hasError());
}

TEST_F(PanelNotifiers, CachedSubscriptionThatIsNoObjectIsIgnored)
{
    // The first and third texts are valid JSON but no objects, the second does not parse at all;
    // the outcome must be the same.
    for (const char* text : {"[1, 2]", "not json", "\"text\""}) {
        SCOPED_TRACE(text);
        run(secure.setString(QStringLiteral("cached_subscribe_info"), QString::fromLatin1(text)));
        // The notifier of the new container starts empty, so whatever it shows afterwards can only
        // come from the cache.
        fresh();
        run(states().notifier(subscribeInfoStateProvider).restoreSubscribeInfoFromCache());
        EXPECT_FALSE(states().read(subscribeInfoStateProvider));
    }
}

TEST_F(PanelNotifiers, CachedFormKeepsTheKeysInOrder)
{
    SubscribeInfo info;
    info.plan = SubscriptionPlan{7, QStringLiteral("Pro"), 1200};
    info.subscribeUrl = QStringLiteral("https://panel.example/s/abc");
    std::vector<std::string> keys;
    // Kept in a variable because items() only refers to the object, which has to live as long as
    // the loop.
    const Json cached = SubscribeInfoState::cacheJson(info);
    for (const auto& [key, value] : cached.items()) {
        keys.push_back(key);
    }
    // This order is not alphabetical: with sorted keys "alive_ip" would come first. The test
    // therefore fails if the JSON type stops keeping insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"expired_at", "u", "d", "transfer_enable", "plan", "subscribe_url",
                                              "reset_day", "device_limit", "alive_ip", "allow_new_period"}));
    EXPECT_EQ(cached["plan"].dump(), R"({"id":7,"name":"Pro","month_price":1200})");
}

TEST_F(PanelNotifiers, EveryRefreshSignalRaisesTheTick)
{
    auto& signal = states().notifier(panelRefreshSignalProvider);
    // Only the distance from the starting tick matters: the three signals must give n + 1, n + 2
    // and n + 3. The kind is the same each time, so the tick alone tells two payments apart.
    const qint64 n = signal.state().tick;
    for (int i = 1; i <= 3; ++i) {
        signal.notifyPaymentSuccess();
        EXPECT_EQ(signal.state(), (PanelRefreshSignalState{PanelRefreshKind::payment, n + i}));
    }
}

} // namespace
} // namespace korvel::providers
