// The subscription block's actions over the real panel client and notifiers, against the stand-in panel on
// loopback; dialogs, pages and messages recorded. The block's button layout and its buttons offscreen.

#include "pages/dashboard/subscription_card.h"
#include "pages/dashboard/subscription_card_actions.h"

#include "async/completion.h"
#include "base/errors.h"
#include "dashboard_panel_fixture.h"
#include "panel/http_types.h"
#include "support/event_wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvel::dashboard {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::waitUntil;

using l10n::texts;

// Both the handlers and the request counts use this path. A test that registers its own handler
// under it replaces the constructor's answer.
constexpr const char* kPlanPath = "/user/plan/fetch";

// Every hook writes to the one log, so a test compares dialogs, pages and messages as a single
// ordered list. An extra step, a missing one or a swapped pair all fail the same comparison.
class CardActionsTest : public ::testing::Test {
protected:
    // Signs in and answers plan lookups with the id taken from the query, so a test that sees plan
    // 3 in the log knows that the 3 went out in the request and came back in the reply.
    CardActionsTest()
    {
        panel.signIn();
        panel.panel.handleApi(QString::fromLatin1(kPlanPath), [](const standin::HttpRequest& r) {
            const qint64 id = r.query.queryItemValue(QStringLiteral("id")).toLongLong();
            return standin::PanelServer::classicOk(
                Json{{"id", id}, {"name", "Pro"}, {"transfer_enable", 100}, {"month_price", 1000}});
        });
    }

    // The hooks hold the fixture by pointer and read store, confirm and planLookup when they are
    // called, not when they are built. A test can therefore change those after make(), but the
    // actions must not call a hook once the fixture is gone.
    CardActionHooks hooks()
    {
        CardActionHooks h;
        h.canShowStore = [this] { return store; };
        h.toPlans = [this] { log << QStringLiteral("plans"); };
        panel::ApiService* api = &panel.api;
        h.fetchPlanDetail = [this, api](qint64 id) { return planLookup ? planLookup(id) : api->fetchPlanDetail(id); };
        h.setPlanLoading = [this](bool shown) { log << (shown ? QStringLiteral("dialog") : QStringLiteral("close")); };
        h.openPlanDetail = [this](const PlanDetail& plan) {
            log << QStringLiteral("detail %1 %2").arg(plan.id).arg(plan.planName);
        };
        h.startResetTraffic = [this](qint64 planId) -> QCoro::Task<> {
            log << QStringLiteral("reset %1").arg(planId);
            co_return;
        };
        h.confirmNextPeriod = [this]() -> QCoro::Task<bool> {
            log << QStringLiteral("confirm?");
            co_return confirm;
        };
        // Goes through the real client, so the tests judge this step by the requests that reach
        // the panel and not by the log.
        h.startNextPeriod = [api] { return api->startNextSubscriptionPeriod(); };
        h.showMessage = [this](const QString& text, CardMessage kind) {
            // Indexed by the enum's value: the names must stand in the order of CardMessage, and a
            // further kind needs its entry here or the read runs past the array.
            const char* names[] = {"plain", "notice", "error"};
            log << QString::fromLatin1(names[static_cast<int>(kind)]) + QStringLiteral(": ") + text;
        };
        return h;
    }

    // The object has no parent and belongs to the caller, which lets a test destroy it while one
    // of its tasks is still running.
    std::unique_ptr<SubscriptionCardActions> make()
    {
        return std::make_unique<SubscriptionCardActions>(panel.states(), panel.clock, hooks());
    }

    // 400 up and 560 down make 960 of 1000 used, so traffic is low, while an expiry 20 days ahead
    // on the fixture's clock keeps renewal out of the way. With allowNewPeriod set, the card
    // offers the reset and the early start. expiredAt is in seconds, hence the division of the
    // clock's milliseconds.
    SubscribeInfo lowTraffic() const
    {
        SubscribeInfo info;
        info.plan.id = 3;
        info.u = 400;
        info.d = 560;
        info.transferEnable = 1000;
        info.expiredAt = panel.clock.nowMs() / 1000 + 20 * 86400;
        info.resetDay = 9;
        info.allowNewPeriod = true;
        return info;
    }

    testing::StandInPanelFixture panel;
    QStringList log;
    bool store = true;
    bool confirm = true;
    std::function<QCoro::Task<PlanDetail>(qint64)> planLookup;
};

// Nothing is cached here, so there is no plan id to look up and the action falls back to the plans
// tab.
TEST_F(CardActionsTest, BuyingWithoutAPlanOpensThePlansTabUnlessTheStoreIsOff)
{
    auto actions = make();
    awaitTask(actions->trigger(SubscriptionActionKind::renewOrBuy));
    EXPECT_EQ(log, QStringList{QStringLiteral("plans")});
    store = false;
    awaitTask(actions->trigger(SubscriptionActionKind::renewOrBuy));
    // The log is not cleared between the two triggers, so a size of 1 means that the second one
    // added nothing.
    EXPECT_EQ(log.size(), 1);
}

// The plan id comes from the cached subscription. The dialog has to be closed before the detail
// opens, and one trigger may cost no more than one lookup.
TEST_F(CardActionsTest, RenewalLooksUpThePlanUnderTheLoadingDialogThenOpensItsDetail)
{
    panel.cacheSubscription(lowTraffic());
    auto actions = make();
    awaitTask(actions->trigger(SubscriptionActionKind::renewOrBuy));
    EXPECT_EQ(log, QStringList({"dialog", "close", "detail 3 Pro"}));
    EXPECT_EQ(panel.panel.apiRequests(QString::fromLatin1(kPlanPath)).size(), 1);
}

// A refusal saying that the plan does not exist is treated apart from other failures: it gives a
// notice and a move to the plans tab instead of an error message. The plan id is passed in
// directly, so no subscription needs to be cached.
TEST_F(CardActionsTest, AVanishedPlanRedirectsToThePlansTab)
{
    panel.panel.handleApi(QString::fromLatin1(kPlanPath), [](const standin::HttpRequest&) {
        return standin::PanelServer::classicFailure(QStringLiteral("订阅计划不存在"), 400);
    });
    auto actions = make();
    awaitTask(actions->navigateToPlanDetail(3));
    EXPECT_EQ(log, QStringList({"dialog", "close", "plans", "notice: " + texts().planNotExistRedirectToPlans()}));

    // With the store off the notice still shows, without the move.
    log.clear();
    store = false;
    awaitTask(actions->navigateToPlanDetail(3));
    EXPECT_EQ(log, QStringList({"dialog", "close", "notice: " + texts().planNotExistRedirectToPlans()}));
}

// The lookup never completes, so only the time limit can end the task. The clock is moved by hand
// to 1 ms before the limit, where just the dialog may have been logged, and then by the last
// millisecond, which must close the dialog and report the time-out.
TEST_F(CardActionsTest, ThePlanLookupGivesUpAfterThirtySecondsAndClosesItsDialog)
{
    Completer<PlanDetail> never;
    // The future is kept in a local of the coroutine, so it lives in the coroutine's frame for as
    // long as the lookup is suspended.
    planLookup = [never](qint64) -> QCoro::Task<PlanDetail> {
        const Future<PlanDetail> pending = never.future();
        PlanDetail plan = co_await pending;
        co_return plan;
    };
    auto actions = make();
    // Started without being awaited, because the test has to move the clock while the task is
    // suspended.
    auto running = korvel::testing::start(actions->navigateToPlanDetail(3));
    panel.clock.advance(SubscriptionCardActions::kPlanDetailLimitMs - 1);
    EXPECT_FALSE(running->done);
    EXPECT_EQ(log, QStringList{QStringLiteral("dialog")});
    panel.clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_EQ(log, QStringList({"dialog", "close",
                                "error: " + texts().gettingPlanInfoFailed() + ": " + texts().requestTimeout()}));
}

// The task outlives the object that started it. After the lookup returns it must still close the
// dialog, which would otherwise stay open, but must not open the detail page: the log ends at
// "close" with no "detail 3" after it.
TEST_F(CardActionsTest, TheLoadingDialogClosesEvenWhenTheCardWentMeanwhile)
{
    Completer<PlanDetail> gate;
    planLookup = [gate](qint64) -> QCoro::Task<PlanDetail> {
        const Future<PlanDetail> pending = gate.future();
        PlanDetail plan = co_await pending;
        co_return plan;
    };
    auto actions = make();
    auto running = korvel::testing::start(actions->navigateToPlanDetail(3));
    // Destroys the actions while their coroutine waits in the lookup, so whatever runs after the
    // wait cannot rely on the object's members.
    actions.reset();
    PlanDetail plan;
    plan.id = 3;
    // The lookup waits on its own copy of gate, so this relies on copies of a Completer sharing
    // one state.
    gate.complete(plan);
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_EQ(log, QStringList({"dialog", "close"}));
}

// Each failure is shown as the fixed prefix plus a reason. Time-outs and connection failures are
// recognised both by the words in a plain error and by the kind of an HTTP failure, and both
// routes must give the same text. An unrecognised message keeps its own words without the leading
// "Exception: ".
TEST(CardActionTexts, PlanLookupFailuresInTheUsersWords)
{
    // Has to come before the table, whose expected strings are read from texts() while it is
    // built.
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    const QString prefix = texts().gettingPlanInfoFailed() + QStringLiteral(": ");
    const auto fail = [](QString text) { return std::make_exception_ptr(Error(text)); };
    const auto http = [](panel::HttpFailureKind kind) {
        return std::make_exception_ptr(panel::HttpFailure(kind, panel::RequestOptions{}));
    };
    const struct {
        const char* name;
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"plain", fail(QStringLiteral("Exception: Bad reply")), prefix + QStringLiteral("Bad reply")},
        {"timeout", fail(QStringLiteral("TimeoutException after 30s")), prefix + texts().networkConnectionTimeout()},
        {"socket", fail(QStringLiteral("SocketException: refused")), prefix + texts().networkConnectionFailed()},
        {"signed out", fail(QStringLiteral("未登录或登陆已过期")), prefix + texts().loginStatusExpired()},
        {"client time-out", http(panel::HttpFailureKind::receiveTimeout), prefix + texts().networkConnectionTimeout()},
        {"no connection", http(panel::HttpFailureKind::connectionError), prefix + texts().networkConnectionFailed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commerce::planDetailFailureText(c.error), c.shown);
    }
}

// Unlike the plan lookup, no prefix is put in front here; the generic text is taken off.
// "<generic>: No reset left " becomes "No reset left", with the separator and the outer spaces
// gone. When the generic text is all there is, it stays, so the message is never empty.
TEST(CardActionTexts, NextPeriodFailuresLoseTheGenericPrefix)
{
    l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
    const auto fail = [](QString text) { return std::make_exception_ptr(Error(text)); };
    const struct {
        const char* name;
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {"details", fail(texts().advanceNextPeriodFailed() + QStringLiteral(": No reset left ")),
         QStringLiteral("No reset left")},
        {"only the generic text", fail(texts().advanceNextPeriodFailed()), texts().advanceNextPeriodFailed()},
        {"exception word", fail(QStringLiteral("Exception:  Refused ")), QStringLiteral("Refused")},
        {"timeout", fail(QStringLiteral("TimeoutException after 10s")), texts().networkConnectionTimeout()},
        {"socket", fail(QStringLiteral("SocketException")), texts().networkConnectionFailed()},
        {"client time-out", std::make_exception_ptr(panel::HttpFailure(panel::HttpFailureKind::connectionTimeout, {})),
         texts().networkConnectionTimeout()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextPeriodFailureText(c.error), c.shown);
    }
}

// Follows the order of an early start: the question, the request, the local copy with its traffic
// zeroed, the fresh read from the panel, the success message. The watcher records each value the
// provider takes, which shows the local copy even though the fetched one soon replaces it.
TEST_F(CardActionsTest, TheNextPeriodZeroesTheTrafficAtOnceThenReadsTheSubscriptionAgain)
{
    const SubscribeInfo before = lowTraffic();
    panel.cacheSubscription(before);
    QList<SubscribeInfo> seen;
    QObject watcher;
    panel.states().changes(providers::subscribeInfoProvider, &watcher,
                           [&seen](const std::optional<SubscribeInfo>& info) {
                               // Empty states are skipped, so seen.first() is the first real
                               // subscription after the change.
                               if (info) {
                                   seen << *info;
                               }
                           });
    auto actions = make();
    QList<bool> advancing;
    // Samples the flag at each signal. The expected {true, false} also means exactly two signals,
    // one when the work begins and one when it ends.
    QObject::connect(actions.get(), &SubscriptionCardActions::changed, [&] { advancing << actions->advancing(); });
    awaitTask(actions->trigger(SubscriptionActionKind::advanceNextPeriod));

    EXPECT_EQ(panel.requestsTo("newPeriod"), 1);
    // A lower bound, since only the first and the last value are judged and further notifications
    // in between do no harm.
    ASSERT_GE(seen.size(), 2);
    // First the local copy: traffic zeroed, no second early start, the rest kept.
    SubscribeInfo zeroed = before;
    zeroed.u = 0;
    zeroed.d = 0;
    zeroed.allowNewPeriod = false;
    EXPECT_EQ(seen.first(), zeroed);
    // Then what the panel says now.
    EXPECT_EQ(seen.last().u, panel.account->upload);
    EXPECT_EQ(seen.last().d, panel.account->download);
    EXPECT_EQ(log, QStringList({"confirm?", "plain: " + texts().advanceNextPeriodSuccess()}));
    EXPECT_EQ(advancing, (QList<bool>{true, false}));
}

// The question is logged before it is answered, so it is the only entry: a refusal sends no
// request and shows no message.
TEST_F(CardActionsTest, NothingIsSentWithoutConfirmation)
{
    panel.cacheSubscription(lowTraffic());
    confirm = false;
    auto actions = make();
    awaitTask(actions->advanceNextPeriod());
    EXPECT_EQ(panel.requestsTo("newPeriod"), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("confirm?")});
    EXPECT_FALSE(actions->advancing());
}

// With no local copy there is nothing to zero, but that must not block the request. The fetch
// afterwards fills the provider, so the plan id read here is the panel account's own.
TEST_F(CardActionsTest, WithNothingCachedTheRequestGoesOutAndTheSubscriptionIsFetched)
{
    auto actions = make();
    awaitTask(actions->advanceNextPeriod());
    EXPECT_EQ(panel.requestsTo("newPeriod"), 1);
    EXPECT_GE(panel.requestsTo("subscribe"), 1);
    const std::optional<SubscribeInfo> info = panel.states().read(providers::subscribeInfoProvider);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->plan.id, panel.account->planId);
}

// The local copy may be zeroed only after the panel has agreed. Here it refuses, so the cached
// subscription must still equal the one put in, and the panel's reason is shown without a generic
// prefix.
TEST_F(CardActionsTest, ARefusedNextPeriodShowsTheReasonAndChangesNothing)
{
    const SubscribeInfo before = lowTraffic();
    panel.cacheSubscription(before);
    panel.panel.handleApi(standin::accountPath(PanelKind::v2board, "newPeriod"), [](const standin::HttpRequest&) {
        return standin::accountRefusal(PanelKind::v2board, QStringLiteral("No early start left this month"));
    });
    auto actions = make();
    awaitTask(actions->advanceNextPeriod());
    EXPECT_EQ(panel.states().read(providers::subscribeInfoProvider), before);
    // The question and the error, with no success message beside them.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.last(), QStringLiteral("error: No early start left this month"));
    EXPECT_FALSE(actions->advancing());
}

// The plan id is taken from the cached subscription. The log holds the reset alone, so these
// actions ask no question of their own before handing over.
TEST_F(CardActionsTest, ResetTrafficStartsThePurchaseForThePlan)
{
    panel.cacheSubscription(lowTraffic());
    auto actions = make();
    awaitTask(actions->trigger(SubscriptionActionKind::resetTraffic));
    EXPECT_EQ(log, QStringList{QStringLiteral("reset 3")});
}

// Two stacked buttons take 6 + 38 + 6 + 38 + 6 = 94, three take 6 + 114 + 12 + 6 = 138, and a
// single button has neither box nor padding. Both limits are inclusive: two fit side by side at a
// width of exactly 360, and a label that needs exactly the 201 available still fits, while 202
// stacks them.
TEST(SubscriptionCardLayoutTest, ActionBoxes)
{
    const struct {
        const char* name;
        int count;
        double width;
        bool boxed;
        bool compact;
        double height;
        double compactNeed = 0;
    } cases[] = {
        {"none", 0, 400, false, false, 0},
        {"one spans the width", 1, 300, false, false, 38},
        {"two at 360 side by side", 2, 360, true, true, 48},
        {"two at 359 stacked", 2, 359, true, false, 6 + 38 + 6 + 38 + 6},
        {"three always stacked", 3, 900, true, false, 6 + 3 * 38 + 2 * 6 + 6},
        // Each of two at 420 is (420 - 12 - 6) / 2 = 201 wide.
        {"two whose labels fit side by side", 2, 420, true, true, 48, 201},
        {"two whose longer label would be cut, stacked", 2, 420, true, false, 6 + 38 + 6 + 38 + 6, 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionLayout layout = actionLayout(c.count, c.width, c.compactNeed);
        EXPECT_EQ(layout.buttons.size(), c.count);
        EXPECT_EQ(!layout.box.isEmpty(), c.boxed);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_DOUBLE_EQ(layout.height, c.height);
        // Compares neighbours, so it does nothing for no button or one. QRectF's right() and
        // bottom() are the true edges, without the one-pixel offset of QRect, so the difference is
        // the gap itself.
        for (int i = 1; i < layout.buttons.size(); ++i) {
            const QRectF& a = layout.buttons.at(i - 1);
            const QRectF& b = layout.buttons.at(i);
            // 6 apart, one way or the other, and of one size.
            EXPECT_DOUBLE_EQ(c.compact ? b.left() - a.right() : b.top() - a.bottom(), 6);
            EXPECT_EQ(a.size(), b.size());
        }
    }
}

TEST_F(CardActionsTest, TheCardsButtonsActAndTheAdvanceOneSpinsWhileItRuns)
{
    panel.cacheSubscription(lowTraffic());
    SubscriptionCard card(
        panel.states(), [this] { return QDateTime::fromMSecsSinceEpoch(panel.clock.nowMs()); }, [] { return true; });
    // The card is the parent and deletes the actions, so no smart pointer holds them here.
    auto* actions = new SubscriptionCardActions(panel.states(), panel.clock, hooks(), &card);
    card.setActions(actions);
    card.resize(420, card.heightForWidth(420));
    card.show();

    // Traffic low with a next period allowed: reset and advance, two side by side.
    const QList<CardActionButton*> buttons = card.actionButtons();
    // The pointers are taken once and used again after the resize and during the advance, so the
    // test relies on the card keeping its button widgets through both.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->action().kind, SubscriptionActionKind::resetTraffic);
    EXPECT_EQ(buttons[1]->action().kind, SubscriptionActionKind::advanceNextPeriod);
    EXPECT_EQ(buttons[0]->geometry().top(), buttons[1]->geometry().top());
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("reset 3")); }));

    // Narrower than 360: stacked, and the block grows.
    const int wide = card.heightForWidth(420);
    // At 359 the two buttons no longer fit side by side, so their block goes from 48 to 94 high
    // and the card has to ask for more height.
    card.resize(359, card.heightForWidth(359));
    EXPECT_GT(card.heightForWidth(359), wide);
    EXPECT_LT(buttons[0]->geometry().bottom(), buttons[1]->geometry().top());

    // The panel holds the next-period answer: the button spins and cannot be pressed twice.
    panel.panel.handleApi(standin::accountPath(PanelKind::v2board, "newPeriod"), [](const standin::HttpRequest&) {
        // The delay runs on the fixture's clock, so the answer is held until the test advances it
        // and the busy state can be looked at without a race.
        return standin::accountOk(PanelKind::v2board, true).delayed(5'000);
    });
    buttons[1]->setFocus();
    QTest::keyClick(buttons[1], Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return actions->advancing(); }));
    EXPECT_TRUE(buttons[1]->busy());
    EXPECT_FALSE(buttons[1]->isEnabled());
    // The request must have reached the panel before the clock moves. If the 5 seconds passed
    // first, the delay would start afterwards and the answer would not come.
    ASSERT_TRUE(waitUntil([&] { return panel.requestsTo("newPeriod") == 1; }));
    panel.clock.advance(5'000);
    ASSERT_TRUE(waitUntil([&] { return !actions->advancing(); }));
    EXPECT_EQ(panel.requestsTo("newPeriod"), 1);
    EXPECT_TRUE(log.contains("plain: " + texts().advanceNextPeriodSuccess()));
}

} // namespace
} // namespace korvel::dashboard
