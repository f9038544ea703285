// The account tab's state over the real panel notifiers and panel action, with a scripted panel behind them and
// the manual clock; the user card's and the support card's values as tables.

#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "pages/home/profile_controller.h"
#include "pages/home/support_card.h"
#include "pages/home/user_card.h"
#include "panel_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvel::home {
namespace {

using providers::testing::PanelTest;

using l10n::texts;

// QCoro tasks start running as soon as they are called, so this one has already finished when the
// caller gets it. A hook lambda can therefore log its step and return passing() without being a
// coroutine itself, and the step lands in the log at the moment of the call.
QCoro::Task<> passing() { co_return; }
// The text is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller is gone.
QCoro::Task<> failingWith(QString text)
{
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // error is then stored in the task and surfaces when the task is awaited; without it the call
    // itself would throw before the hook had returned a task.
    throw Error(text);
    co_return;
}
QCoro::Task<bool> answer(bool yes) { co_return yes; }

// Runs a real controller against hooks that either append a word to log or are steered by the
// fields at the end. Tests compare log as a whole list, so a missing, extra or misplaced step
// fails as surely as a wrong one. The constructor gives the panel a subscription with a plan,
// whose name the retry test looks for after loading.
class ProfileControllerTest : public PanelTest {
protected:
    ProfileControllerTest()
    {
        panel.subscription.plan.id = 3;
        panel.subscription.plan.name = QStringLiteral("Pro");
        panel.subscription.transferEnable = 100;
    }

    // The hooks capture the fixture and read its fields when they are called, not when they are
    // made. A test may thus change refreshFailure, confirm or store after make() and the same
    // controller sees the new value. The controller must not outlive the fixture.
    std::unique_ptr<ProfileController> make()
    {
        ProfileHooks hooks;
        state::Container* container = &states();
        // With refreshFailure set, the panel action is bypassed: the error reaches the controller
        // whatever swallow says, and the panel counts no call. Otherwise the three flags go to the
        // real action, where swallow is the fourth argument, after a fixed false.
        hooks.refreshPanel = [this, container](bool force, bool include, bool swallow) {
            if (refreshFailure) {
                return failingWith(*refreshFailure);
            }
            return container->notifier(providers::panelActionProvider)
                .refreshPanelDataSilently(force, include, false, swallow);
        };
        // The text alone decides: "status: 401" ends the session, while "SocketException: refused"
        // is an ordinary failure.
        hooks.isSessionInvalid = [](std::exception_ptr e) { return errorText(e).contains(QLatin1String("401")); };
        hooks.navigateToLoginAfterSessionExpired = [this] {
            log << QStringLiteral("expired");
            return passing();
        };
        // The question is logged before it is answered, so a declined logout still leaves
        // "confirm" behind.
        hooks.confirmLogout = [this] {
            log << QStringLiteral("confirm");
            return answer(confirm);
        };
        hooks.clearLocalPanelSession = [this] {
            log << QStringLiteral("clear session");
            return passing();
        };
        hooks.resetTicketUnread = [this] { log << QStringLiteral("reset tickets"); };
        hooks.clearSubscriptionProfile = [this] {
            log << QStringLiteral("clear profile");
            return passing();
        };
        hooks.updateTray = [this] {
            log << QStringLiteral("tray");
            return passing();
        };
        hooks.replaceWithLogin = [this] { log << QStringLiteral("login"); };
        hooks.toPlans = [this] { log << QStringLiteral("plans"); };
        // The error flag becomes a prefix, so one string comparison checks both the wording and
        // the kind of message.
        hooks.showSnackBar = [this](const QString& text, bool error) {
            log << (error ? QStringLiteral("error: ") : QStringLiteral("snack: ")) + text;
        };
        hooks.canShowStore = [this] { return store; };
        // Showing and hiding get different words, which lets the renew tests see that the loading
        // dialog was closed before the outcome was shown.
        hooks.setPlanLoading = [this](bool shown) {
            log << (shown ? QStringLiteral("dialog") : QStringLiteral("close"));
        };
        hooks.openPlanDetail = [this](const PlanDetail& plan) { log << QStringLiteral("detail %1").arg(plan.id); };
        hooks.fetchPlanDetail = [this](qint64 id) { return planDetail(id); };
        return std::make_unique<ProfileController>(states(), clock, std::move(hooks));
    }

    // Puts the records straight into the notifiers, as if an earlier load had left them there. The
    // panel is not asked, so its call counters stay untouched, and listeners of the notifiers
    // learn of the values.
    void cache()
    {
        states().notifier(providers::userInfoStateProvider).updateUserInfo(panel.user);
        states().notifier(providers::subscribeInfoStateProvider).updateSubscribeInfo(panel.subscription);
    }

    // Waits at the gate first, then fails or answers. Because planFailure is read after the wait,
    // a value set while the gate is closed still counts. The id is echoed back, which is how
    // "detail 3" in the log proves that the requested plan was the one opened.
    QCoro::Task<PlanDetail> planDetail(qint64 id)
    {
        if (planGate) {
            // The future is kept in the coroutine's frame, so it lives for as long as the wait on
            // it does.
            const Future<> open = planGate->future();
            co_await open;
        }
        if (planFailure) {
            throw Error(*planFailure);
        }
        PlanDetail plan;
        plan.id = id;
        co_return plan;
    }

    // The hook calls in the order they happened. Tests that reuse the fixture for several cases
    // clear it between them.
    QStringList log;
    // The refresh itself fails with this text (the panel action's own handling aside).
    std::optional<QString> refreshFailure;
    bool confirm = true;
    bool store = true;
    // When set, planDetail() throws this text instead of returning a plan.
    std::optional<QString> planFailure;
    // When set, planDetail() stays suspended until the test completes it, which is how a slow
    // panel is played.
    std::optional<Completer<>> planGate;
};

// A leading "Exception: " is stripped from plain messages, while a known exception name anywhere
// in the text replaces the whole message. The timeout is looked for first, so a text naming both
// reads as a timeout.
TEST(FormatProfileError, NamesTimeoutsAndFailedConnections)
{
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"plain", QStringLiteral("Exception: Bad reply"), QStringLiteral("Bad reply")},
        {"timeout", QStringLiteral("Exception: TimeoutException after 10s"), texts().networkConnectionTimeout()},
        {"socket", QStringLiteral("SocketException: refused"), texts().networkConnectionFailed()},
        {"both: timeout first", QStringLiteral("TimeoutException SocketException"), texts().networkConnectionTimeout()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatProfileError(c.in), c.out);
    }
}

TEST_F(ProfileControllerTest, CachedRecordsShowAtOnceAndASilentFailureChangesNothing)
{
    cache();
    // This failure sits in the panel behind the real action, unlike refreshFailure, so the
    // action's own handling of errors takes part in the test.
    panel.failure = QStringLiteral("SocketException: refused");
    auto controller = make();
    // Loading is reported from construction on, even with cached records, until the first load has
    // run.
    EXPECT_TRUE(controller->loading());
    run(controller->loadDataIfNeeded());
    EXPECT_FALSE(controller->loading());
    EXPECT_FALSE(controller->errorMessage());
    ASSERT_TRUE(controller->userInfo());
    EXPECT_EQ(controller->userInfo()->email, panel.user.email);
    // The silent refresh was not forced: it asked for the user info only when needed, not the subscription.
    EXPECT_EQ(panel.subscribeCalls, 0);
    EXPECT_TRUE(log.isEmpty());
    // The status follows the shown subscription.
    EXPECT_TRUE(states().read(providers::subscriptionStatusProvider).isValid);
}

TEST_F(ProfileControllerTest, NothingCachedAndPanelUnreachableShowsTheErrorViewThenRetryLoads)
{
    refreshFailure = QStringLiteral("Exception: SocketException: refused");
    auto controller = make();
    run(controller->loadDataIfNeeded());
    EXPECT_FALSE(controller->loading());
    EXPECT_EQ(controller->errorMessage(), texts().networkConnectionFailed());

    // The hook now falls through to the real panel action, so the retry gets its records from the
    // panel.
    refreshFailure.reset();
    // The stand-in panel may answer before start() returns: the states are watched as they pass.
    QList<bool> loadingSeen;
    // Gathered over each change signal, since an error shown briefly beside the loading state
    // would be gone by the time the final checks run.
    bool errorWhileLoading = false;
    QObject::connect(controller.get(), &ProfileController::changed, [&] {
        loadingSeen << controller->loading();
        errorWhileLoading = errorWhileLoading || (controller->loading() && controller->errorMessage());
    });
    auto retry = start(controller->refresh());
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return retry->done; }));
    // value(0) gives false for an empty list, so a refresh that never signalled fails here instead
    // of reading out of range.
    EXPECT_EQ(loadingSeen.value(0), true);
    EXPECT_FALSE(errorWhileLoading);
    EXPECT_FALSE(controller->loading());
    EXPECT_FALSE(controller->errorMessage());
    ASSERT_TRUE(controller->subscribeInfo());
    EXPECT_EQ(controller->subscribeInfo()->plan.name, QStringLiteral("Pro"));
    // A refresh asked for by the user is forced, in contrast to the first silent load, which does
    // not fetch the subscription at all.
    EXPECT_EQ(panel.subscribeForced.value(0), true);
}

TEST_F(ProfileControllerTest, AVisibleRefreshThatEndsWithoutRecordsFailsWithCheckError)
{
    // Signed out: the panel action refreshes nothing and the notifiers stay empty.
    panel.token.reset();
    auto controller = make();
    run(controller->refresh());
    EXPECT_EQ(controller->errorMessage(), texts().checkError());
    // Shows that the error comes from the records still being absent after a refresh that did not
    // throw, and not from a failed request.
    EXPECT_EQ(panel.userInfoCalls, 0);
}

// The first load fills the tab from the panel; the second refresh then fails. The same kind of
// failure with nothing loaded would bring up the error view, so the shown records are what makes
// the difference.
TEST_F(ProfileControllerTest, ARefreshErrorWithContentShownKeepsTheContent)
{
    cache();
    auto controller = make();
    run(controller->loadDataIfNeeded());
    refreshFailure = QStringLiteral("TimeoutException");
    run(controller->refresh());
    EXPECT_FALSE(controller->loading());
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_TRUE(controller->userInfo());
}

TEST_F(ProfileControllerTest, AnEndedSessionLeadsToTheLoginScreenAlsoFromASilentRefresh)
{
    refreshFailure = QStringLiteral("status: 401");
    // A new controller per pass keeps the state of one mode from hiding a fault in the other, and
    // the cleared log shows that each pass leads to the login screen exactly once.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "visible");
        log.clear();
        auto controller = make();
        // fetchData() is called directly because it takes the silent flag that the other entry
        // points choose for themselves.
        run(controller->fetchData(silent));
        EXPECT_EQ(log, QStringList{QStringLiteral("expired")});
        EXPECT_FALSE(controller->errorMessage());
    }
}

TEST_F(ProfileControllerTest, NotifierValuesEndLoadingAndTheErrorView)
{
    refreshFailure = QStringLiteral("boom");
    auto controller = make();
    run(controller->refresh());
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("boom"));
    // Nothing is asked of the controller here: it hears of the values from the notifiers. The
    // checks follow without a wait, so the error must give way within the update itself.
    cache();
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(controller->loading());
    EXPECT_TRUE(controller->userInfo());
    EXPECT_TRUE(controller->subscribeInfo());
}

// Both passes use one controller, so a declined logout must leave it able to run a later one. The
// login screen comes last, after the session, the ticket marks, the subscription profile and the
// tray have been dealt with.
TEST_F(ProfileControllerTest, LogoutRunsItsStepsInOrderOnlyWhenConfirmed)
{
    auto controller = make();
    confirm = false;
    run(controller->handleLogout());
    EXPECT_EQ(log, QStringList{QStringLiteral("confirm")});
    log.clear();
    confirm = true;
    run(controller->handleLogout());
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("confirm"), QStringLiteral("clear session"), QStringLiteral("reset tickets"),
                           QStringLiteral("clear profile"), QStringLiteral("tray"), QStringLiteral("login")}));
}

// Whatever the outcome, the loading dialog opens and closes before anything else happens. A plan
// that no longer exists leads to the plans tab with a plain notice, an ended session to the login
// screen without a message, and other failures to an error that joins a fixed lead-in with the
// text from formatProfileError().
TEST_F(ProfileControllerTest, TheRenewFlowOpensThePlanOrNamesItsFailure)
{
    auto controller = make();
    const struct {
        const char* name;
        std::optional<QString> failure;
        QStringList expected;
    } cases[] = {
        {"found", std::nullopt, {QStringLiteral("dialog"), QStringLiteral("close"), QStringLiteral("detail 3")}},
        {"plan gone",
         QStringLiteral("订阅计划不存在"),
         {QStringLiteral("dialog"), QStringLiteral("close"), QStringLiteral("plans"),
          QStringLiteral("snack: ") + texts().planNotExistRedirectToPlans()}},
        {"session ended",
         QStringLiteral("status: 401"),
         {QStringLiteral("dialog"), QStringLiteral("close"), QStringLiteral("expired")}},
        {"socket",
         QStringLiteral("Exception: SocketException: refused"),
         {QStringLiteral("dialog"), QStringLiteral("close"),
          QStringLiteral("error: ") + texts().gettingPlanInfoFailed() + QStringLiteral(": ")
              + texts().networkConnectionFailed()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Assigning an empty optional also clears the failure of the case before.
        planFailure = c.failure;
        run(controller->navigateToPlanDetail(3));
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ProfileControllerTest, TheRenewFlowGivesUpAfterThirtySeconds)
{
    auto controller = make();
    planGate = Completer<>();
    // Started but not awaited: the flow cannot end until the clock moves, and the test has to move
    // it.
    auto flow = start(controller->navigateToPlanDetail(3));
    // One millisecond short of the limit the dialog must still be the sole entry; the next
    // millisecond reaches the limit and ends the flow.
    clock.advance(ProfileController::kPlanDetailLimitMs - 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("dialog")});
    clock.advance(1);
    ASSERT_TRUE(korvel::testing::waitUntil([&] { return flow->done; }));
    EXPECT_EQ(log, (QStringList{QStringLiteral("dialog"), QStringLiteral("close"),
                                QStringLiteral("error: ") + texts().gettingPlanInfoFailed() + QStringLiteral(": ")
                                    + texts().requestTimeout()}));
    // Opens the gate so that planDetail() is not left waiting on it when the test ends.
    planGate->complete();
}

// With the store off not even the loading dialog appears. The same controller obeys the switch
// once it is on again, so the hook is asked at each press and its answer is not kept.
TEST_F(ProfileControllerTest, PurchasePathsDoNothingWhileTheStoreIsOff)
{
    auto controller = make();
    store = false;
    controller->buyPlan();
    run(controller->navigateToPlanDetail(3));
    EXPECT_TRUE(log.isEmpty());
    store = true;
    controller->buyPlan();
    EXPECT_EQ(log, QStringList{QStringLiteral("plans")});
}

// The result is the first character of the local part, four asterisks, and the domain from the
// last character of its first label on: "bob" at "mail.example.org" gives "b", "****" and
// "l.example.org". The number of asterisks is fixed, so it does not tell the length. A domain
// without a dot is dropped whole, and text without exactly one at sign is returned unchanged.
TEST(MaskEmail, KeepsOnlyTheEdgesOfAnAddress)
{
    const struct {
        const char* name;
        QString in;
        QString out;
    } cases[] = {
        {"empty", QString(), QString()},
        {"no at", QStringLiteral("alice"), QStringLiteral("alice")},
        {"two ats", QStringLiteral("a@b@c.com"), QStringLiteral("a@b@c.com")},
        {"two labels", QStringLiteral("alice@example.com"), QStringLiteral("a****e.com")},
        {"three labels", QStringLiteral("bob@mail.example.org"), QStringLiteral("b****l.example.org")},
        {"no dot", QStringLiteral("carol@localhost"), QStringLiteral("c****")},
        {"empty local part", QStringLiteral("@example.com"), QStringLiteral("****e.com")},
        {"empty first label", QStringLiteral("dan@.com"), QStringLiteral("d****.com")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskEmail(c.in), c.out);
    }
}

TEST(UserCardValues, FormatsTrafficMoneyAndExpiry)
{
    // 1610612736 is 1.5 times 1024 to the third power, so the units are binary.
    EXPECT_EQ(formatTraffic(1610612736), QStringLiteral("1.50 GB"));
    // Money arrives in hundredths: 1250 is shown as 12.50.
    EXPECT_EQ(formatMoney(QStringLiteral("$"), 1250), QStringLiteral("$12.50"));
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::systemTimeZone());
    EXPECT_EQ(formatExpiredAt(std::nullopt, now), texts().noExpired());
    EXPECT_EQ(formatExpiredAt(now.addSecs(-3600).toSecsSinceEpoch(), now), texts().expired());
    // Built in local time like now, so the expected date is the local calendar day and does not
    // depend on the machine's time zone.
    EXPECT_EQ(formatExpiredAt(QDateTime(QDate(2026, 3, 7), QTime(10, 0)).toSecsSinceEpoch(), now),
              QStringLiteral("2026-03-07"));
}

// The limits are exclusive: the bar turns to warning above 0.7 and to error above 0.9, and the
// percentage moves onto the bar above 0.85. Usage beyond the quota stops at 100%, so 300 of 100
// does not read 300%. A quota of zero gives 0% instead of a division by zero, and 5 of 1000, which
// is 0.5%, rounds up to 1%.
TEST(UserCardValues, UsageRatioColourAndPercentage)
{
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        qint64 used;
        qint64 quota;
        UserCardTone tone;
        QString percent;
        bool onBar;
    } cases[] = {
        {"no quota", 500, 0, UserCardTone::primary, QStringLiteral("0%"), false},
        {"over quota", 300, 100, UserCardTone::error, QStringLiteral("100%"), true},
        {"exactly 0.7", 70, 100, UserCardTone::primary, QStringLiteral("70%"), false},
        {"above 0.7", 71, 100, UserCardTone::warning, QStringLiteral("71%"), false},
        {"exactly 0.85", 85, 100, UserCardTone::warning, QStringLiteral("85%"), false},
        {"above 0.85", 86, 100, UserCardTone::warning, QStringLiteral("86%"), true},
        {"exactly 0.9", 90, 100, UserCardTone::warning, QStringLiteral("90%"), true},
        {"above 0.9", 91, 100, UserCardTone::error, QStringLiteral("91%"), true},
        {"half rounds away from zero", 5, 1000, UserCardTone::primary, QStringLiteral("1%"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserCardInput input;
        input.now = now;
        SubscribeInfo info;
        info.plan.id = 1;
        info.u = c.used;
        info.transferEnable = c.quota;
        input.subscription = info;
        const UserCardValues v = userCardValues(input);
        EXPECT_EQ(v.usageTone, c.tone);
        EXPECT_EQ(v.percentText, c.percent);
        EXPECT_EQ(v.percentOnBar, c.onBar);
    }
}

// Remaining time is cut to whole days, so 7 days 23 hours counts as 7 and still offers renewal,
// while 8 days and an hour does not. The reset row needs an expiry that is further off than that;
// an account without an expiry has neither the row nor the button.
TEST(UserCardValues, ExpiryDecidesTheRenewButtonAndTheResetRow)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    const qint64 hour = 3600;
    const struct {
        const char* name;
        std::optional<qint64> inSeconds;
        std::optional<QString> renew;
        bool resetRow;
        UserCardTone accent;
    } cases[] = {
        {"7 days 23 hours", 7 * 24 * hour + 23 * hour, texts().remainingDaysPrefix(QStringLiteral("7")), false,
         UserCardTone::error},
        {"8 days", 8 * 24 * hour + hour, std::nullopt, true, UserCardTone::primary},
        {"a few hours ago", -3 * hour, texts().todayExpired(), false, UserCardTone::error},
        {"two days ago", -49 * hour, texts().alreadyExpired(), false, UserCardTone::error},
        {"no expiry", std::nullopt, std::nullopt, false, UserCardTone::primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserCardInput input;
        input.now = now;
        SubscribeInfo info;
        info.plan.id = 4;
        info.plan.name = QStringLiteral("Pro");
        // The same in each case, so the expiry alone decides whether the reset row appears.
        info.resetDay = 12;
        if (c.inSeconds) {
            info.expiredAt = now.toSecsSinceEpoch() + *c.inSeconds;
        }
        input.subscription = info;
        const UserCardValues v = userCardValues(input);
        EXPECT_EQ(v.renewText, c.renew);
        EXPECT_EQ(v.resetText.has_value(), c.resetRow);
        EXPECT_EQ(v.accent, c.accent);
        EXPECT_FALSE(v.showBuy);
    }
    UserCardInput expired;
    expired.now = now;
    SubscribeInfo info;
    info.plan.id = 4;
    info.expiredAt = now.toSecsSinceEpoch() - 3 * hour;
    expired.subscription = info;
    EXPECT_EQ(userCardValues(expired).expiryText, texts().expired());
    // The same expired plan loses its renew button when purchases are not offered.
    expired.canShowStore = false;
    EXPECT_FALSE(userCardValues(expired).renewText);
}

TEST(UserCardValues, DevicesBalancePlanAndBuyButton)
{
    UserCardInput input;
    input.now = QDateTime::currentDateTime();
    input.currencySymbol = QStringLiteral("¥");
    UserInfo user;
    user.email = QStringLiteral("erin@example.com");
    user.balance = 1250;
    input.user = user;
    SubscribeInfo info;
    // Zero means no limit, which is not the same as an absent limit: the latter, at the end of
    // this test, removes the devices text altogether.
    info.deviceLimit = 0;
    info.aliveIp = 2;
    // The plan has no id here, and that alone makes the card say there is no subscription and
    // offer to buy one.
    input.subscription = info;
    UserCardValues v = userCardValues(input);
    EXPECT_EQ(v.devicesText, QStringLiteral("2 / ") + texts().unlimited());
    EXPECT_EQ(v.balanceText, QStringLiteral("¥12.50"));
    EXPECT_EQ(v.planText, texts().noSubscription());
    EXPECT_TRUE(v.showBuy);
    EXPECT_EQ(v.avatarLetter, QStringLiteral("E"));
    input.emailVisible = false;
    EXPECT_EQ(userCardValues(input).email, QStringLiteral("e****e.com"));
    // Without a user the balance is absent, not zero, and the avatar falls back to a question
    // mark.
    input.user.reset();
    v = userCardValues(input);
    EXPECT_FALSE(v.balanceText);
    EXPECT_EQ(v.avatarLetter, QStringLiteral("?"));
    input.subscription->deviceLimit.reset();
    EXPECT_FALSE(userCardValues(input).devicesText);
}

// Keeps the order of the rows and drops their texts and badges, so the layout tests compare
// exactly which entries stand where.
QList<SupportEntry> entriesOf(const SupportCardInput& input)
{
    QList<SupportEntry> out;
    for (const SupportRowValues& row : supportRows(input)) {
        out << row.entry;
    }
    return out;
}

TEST(SupportRows, FollowTheRemoteConfigurationAndTheLayout)
{
    using E = SupportEntry;
    SupportCardInput input;
    // Before a configuration is known, traffic details and tickets are shown; an empty
    // configuration, further down, hides them. The knowledge centre stays in both and needs an
    // explicit 0 to go.
    EXPECT_EQ(entriesOf(input), (QList<E>{E::orders, E::trafficDetail, E::myTickets, E::inviteManagement,
                                          E::knowledgeCenter, E::changePassword}));
    input.mobile = true;
    EXPECT_EQ(entriesOf(input).last(), E::tools);
    EXPECT_EQ(supportRows(input).last().title, texts().tools() + texts().settings());

    input.mobile = false;
    // What a document without those keys reads as.
    input.config = RemoteConfig{};
    EXPECT_EQ(entriesOf(input), (QList<E>{E::orders, E::inviteManagement, E::knowledgeCenter, E::changePassword}));

    RemoteConfig all;
    all.trafficDetailSwitch = 1;
    all.ticketSwitch = 1;
    all.knowledgeCenterSwitch = 0;
    all.giftCardSwitch = 1;
    all.customerServiceEndpoint = QStringLiteral("site");
    all.websiteUrl = QStringLiteral("https://example.com");
    input.config = all;
    EXPECT_EQ(entriesOf(input), (QList<E>{E::orders, E::trafficDetail, E::myTickets, E::customerService,
                                          E::officialWebsite, E::inviteManagement, E::giftCard, E::changePassword}));
}

// Counts are capped at 99: 99 is printed as it is, 100 and 150 become "99+". Zero and the unknown
// count -1 both give no badge, but an unread ticket still gets its dot.
TEST(SupportRows, Badges)
{
    const struct {
        const char* name;
        int orders;
        int tickets;
        bool unread;
        std::optional<QString> orderBadge;
        std::optional<QString> ticketBadge;
        bool dot;
    } cases[] = {
        {"none known", -1, -1, false, std::nullopt, std::nullopt, false},
        {"zero", 0, 0, false, std::nullopt, std::nullopt, false},
        {"many orders", 150, 3, false, QStringLiteral("99+"), QStringLiteral("3"), false},
        {"just under the cap", 99, 100, false, QStringLiteral("99"), QStringLiteral("99+"), false},
        {"unread without a count", -1, 0, true, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportCardInput input;
        input.orderCount = c.orders;
        input.ticketCount = c.tickets;
        input.unreadTicket = c.unread;
        const QList<SupportRowValues> rows = supportRows(input);
        EXPECT_EQ(rows[0].badge, c.orderBadge);
        // The rows are read by position, so this check makes sure the badge below belongs to the
        // tickets.
        EXPECT_EQ(rows[2].entry, SupportEntry::myTickets);
        EXPECT_EQ(rows[2].badge, c.ticketBadge);
        EXPECT_EQ(rows[2].dot, c.unread);
    }
}

// The answer holds either a link to open or the text of the failure. std::get throws when the
// other kind is held, so each line checks the kind as well as the value.
TEST(SupportLink, WebLinksOnlyAndEachFailureNamed)
{
    EXPECT_EQ(std::get<QString>(supportLink(std::nullopt, QStringLiteral("website"))), texts().cannotGetConfigError());
    RemoteConfig config;
    EXPECT_EQ(std::get<QString>(supportLink(config, QStringLiteral("website"))), texts().cannotGetOfficialWebsiteUrl());
    EXPECT_EQ(std::get<QString>(supportLink(config, QStringLiteral("group"))), texts().cannotGetGroupUrl());
    EXPECT_EQ(std::get<QString>(supportLink(config, QStringLiteral("chat"))), texts().unknownLinkType());
    config.websiteUrl = QStringLiteral("https://example.com/home");
    // A local file and, later, an app's own scheme are both refused although the setting is filled
    // in; the message for the file repeats the refused link.
    config.groupUrl = QStringLiteral("file:///etc/passwd");
    EXPECT_EQ(std::get<QUrl>(supportLink(config, QStringLiteral("website"))),
              QUrl(QStringLiteral("https://example.com/home")));
    EXPECT_EQ(std::get<QString>(supportLink(config, QStringLiteral("group"))),
              l10n::labelled(texts().unableToOpenLink(), QStringLiteral("file:///etc/passwd")));
    config.groupUrl = QStringLiteral("tg://resolve?domain=x");
    EXPECT_TRUE(std::holds_alternative<QString>(supportLink(config, QStringLiteral("group"))));
}

} // namespace
} // namespace korvel::home
