/*
 * Checks the invite page's controller from loading to withdrawing, transferring and copying links,
 * with a recording host in place of the page. InviteTest runs each case for both panel families:
 * its helpers queue replies in the right shape, the controller fetches, and the test reads its
 * state and the recorded requests. Dialogs are played by scripts that the host awaits while the
 * form is open, so the submit calls sit inside those scripts. Time comes from the fixture's clock
 * and moves only when a test advances it. Replies have to be queued before the call that consumes
 * them, including those for the reload that follows a successful action.
 */
#include "pages/commerce/invite_code_controller.h"

#include "async/completion.h"
#include "panel/api_fixture.h"
#include "panel/tessiv_http.h"
#include "panel_server/commerce_routes.h"
#include "panel_server/rewards_routes.h"

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using standin::HttpReply;
using standin::PanelServer;
using standin::RewardsRoute;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

// Records what the page would show; a dialog runs its script and then counts as closed.
class RecordingInviteHost : public InviteCodeHost {
public:
    QStringList snacks;
    QList<qint64> durations;
    // Played while the form is open. Without a script the dialog closes at once, as if the user
    // had dismissed it.
    std::function<QCoro::Task<>(WithdrawForm&)> withdrawScript;
    std::function<QCoro::Task<>(TransferForm&)> transferScript;
    int withdrawDialogs = 0;
    int transferDialogs = 0;
    QStringList methodsShown;
    QString balanceLineShown;

    void showSnackBar(const QString& text, qint64 durationMs, SnackTone) override
    {
        snacks.append(text);
        durations.append(durationMs);
    }
    QCoro::Task<> showWithdrawDialog(WithdrawForm& form) override
    {
        // Counted before the script runs, so a dialog that is still open is already included.
        ++withdrawDialogs;
        // Copied out of the form on opening, because tests compare these after the dialog has
        // returned.
        methodsShown = form.methods();
        balanceLineShown = form.balanceLine();
        if (withdrawScript) {
            co_await withdrawScript(form);
        }
        // Closes the form whatever the script did, even after a refused submit. A test that wants
        // to know whether a refusal left the form open has to look from inside its script.
        form.close();
    }
    QCoro::Task<> showTransferDialog(TransferForm& form) override
    {
        ++transferDialogs;
        balanceLineShown = form.balanceLine();
        if (transferScript) {
            co_await transferScript(form);
        }
        form.close();
    }
};

// Both panel families behind one set of tests: the replies are written once, in the family's shape.
class InviteTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    InviteTest() : ApiFixture(GetParam())
    {
        api.setToken(QStringLiteral("t"));
        // This id is static and outlives a fixture. It is cleared here and in the destructor so
        // that no test starts with, or leaves behind, another one's value.
        panel::TessivHttp::lastUserSubscribeId.reset();
    }
    ~InviteTest() override { panel::TessivHttp::lastUserSubscribeId.reset(); }

    bool tessiv() const { return GetParam() == PanelKind::tessiv; }

    // Builds a fresh controller and gives back a reference that holds until the next make() or the
    // end of the fixture. Tests call it themselves, so they can look at the state before the first
    // load.
    InviteCodeController& make()
    {
        InviteCodeController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.remoteConfig = [this] { return config.config; };
        s.apiBase = [] { return QStringLiteral("https://panel.example:8443/api/v1/"); };
        s.setClipboard = [this](const QString& text) { clipboard = text; };
        // Only counts; nothing navigates away, so a test can still inspect the controller after
        // its session has ended.
        s.sessionExpired = [this]() -> QCoro::Task<> {
            ++expiries;
            co_return;
        };
        controller = std::make_unique<InviteCodeController>(s, host);
        return *controller;
    }

    // The commission is in cents and sits under a different key per family: "commission" for
    // Tessiv, "commission_balance" for classic. The Tessiv row also carries the referral code,
    // which the controller lists as the account's one invite code.
    Json userRow(qint64 commission) const
    {
        if (tessiv()) {
            return Json{{"id", 4},
                        {"email", "u@example.com"},
                        {"refer_code", "K9"},
                        {"balance", 500},
                        {"commission", commission}};
        }
        return Json{{"email", "u@example.com"}, {"balance", 500}, {"commission_balance", commission}};
    }

    // One page load: the codes and statistics, then the user.
    void serveLoad(qint64 commission = 1234)
    {
        if (tessiv()) {
            // The site configuration is kept once read: read it again for this load.
            api.tessivHttp().clearCaches();
            // The Tessiv family has no single reply with codes and statistics, so three are
            // queued: the user row for the code, the counts, and the site configuration for the
            // percentage. The account's own user row follows below for both families.
            panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(commission)));
            standin::serveRewards(
                panel, RewardsRoute::affiliateCount,
                PanelServer::tessivEnvelope(200, Json{{"registers", 12}, {"total_commission", 34500}}));
            panel.enqueueApi(QStringLiteral("common/site/config"),
                             PanelServer::tessivEnvelope(200, Json{{"invite", {{"referral_percentage", 20}}}}));
        } else {
            // The statistics are told apart by position alone: 12 registrations, 34500 cents in
            // total, 1200 cents, 20 percent. The page shows them in another order, with the
            // percentage second.
            standin::serveRewards(
                panel, RewardsRoute::inviteCodes,
                PanelServer::classicOk(Json{{"codes", {{{"id", 1}, {"code", "ABC"}, {"created_at", 1700000000}}}},
                                            {"stat", {12, 34500, 1200, 20}}}));
        }
        standin::serveCommerce(panel, CommerceRoute::userInfo, userRow(commission));
    }

    void serveRecords(const Json& rows)
    {
        // Tessiv wraps the rows as "list" inside its envelope, while the classic reply has "data"
        // and "total" side by side at the top level.
        if (tessiv()) {
            standin::serveRewards(panel, RewardsRoute::commission,
                                  PanelServer::tessivEnvelope(200, Json{{"list", rows}, {"total", rows.size()}}));
        } else {
            standin::serveRewards(panel, RewardsRoute::commission,
                                  HttpReply::json(Json{{"data", rows}, {"total", rows.size()}}));
        }
    }

    // Only the id changes from row to row, so tests tell records apart by it.
    Json recordRow(qint64 id) const
    {
        if (tessiv()) {
            return Json{
                {"id", id}, {"order_no", "O" + std::to_string(id)}, {"amount", 100}, {"created_at", 1700000000}};
        }
        return Json{
            {"id", id}, {"trade_no", "T"}, {"order_amount", 1000}, {"get_amount", 100}, {"created_at", 1700000000}};
    }

    // Brings a controller to the state most tests begin with. It returns void because a gtest
    // ASSERT can only be used in a function that does.
    void loaded(InviteCodeController& c, qint64 commission = 1234)
    {
        serveLoad(commission);
        awaitTask(c.fetchData());
        ASSERT_FALSE(c.error()) << c.error()->toStdString();
    }

    int expiries = 0;
    QString clipboard;
    RecordingInviteHost host;
    // Destroyed before the host, the clipboard and the counter, which it and its callbacks refer
    // to.
    std::unique_ptr<InviteCodeController> controller;
};

TEST_P(InviteTest, LoadsCodesStatisticsAndTheAccount)
{
    auto& c = make();
    // A new controller already counts as loading, before anything has been fetched.
    EXPECT_TRUE(c.isLoading());
    loaded(c);
    EXPECT_FALSE(c.isLoading());
    ASSERT_TRUE(c.inviteData());
    ASSERT_EQ(c.inviteData()->codes.size(), 1);
    EXPECT_EQ(c.inviteData()->codes.front().code, tessiv() ? u"K9" : u"ABC");
    ASSERT_TRUE(c.userInfo());
    EXPECT_EQ(c.userInfo()->commissionBalance, 1234);
    const QList<InviteStatItem> items = c.statItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].value, u"12");
    EXPECT_EQ(items[1].value, u"20%");
    // 34500 cents shown as ¥345.00.
    EXPECT_EQ(items[2].value, u"¥345.00");
    // The Tessiv panel's third value is the current commission balance.
    EXPECT_EQ(items[3].value, tessiv() ? u"¥12.34" : u"¥12.00");
    EXPECT_TRUE(c.canShowCreate());
}

TEST_P(InviteTest, AFailedUserCallShowsTheErrorAndKeepsNoData)
{
    auto& c = make();
    // The user call that follows the codes fails; the codes that arrived are not kept.
    if (tessiv()) {
        panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(0)));
        standin::serveRewards(panel, RewardsRoute::affiliateCount,
                              PanelServer::tessivEnvelope(200, Json{{"registers", 1}, {"total_commission", 0}}));
        panel.enqueueApi(QStringLiteral("common/site/config"), PanelServer::tessivEnvelope(200, Json::object()));
        standin::refuseCommerce(panel, CommerceRoute::userInfo, QStringLiteral("User service down"));
    } else {
        standin::serveRewards(panel, RewardsRoute::inviteCodes,
                              PanelServer::classicOk(Json{{"codes", Json::array()}, {"stat", {0, 0, 0, 0}}}));
        standin::refuseCommerce(panel, CommerceRoute::userInfo, QStringLiteral("User service down"));
    }
    awaitTask(c.fetchData());
    ASSERT_TRUE(c.error());
    // The panel's exact words are checked for the classic family only; for Tessiv it is enough
    // that some text is shown.
    if (!tessiv()) {
        EXPECT_EQ(*c.error(), u"User service down");
    }
    EXPECT_FALSE(c.error()->isEmpty());
    EXPECT_FALSE(c.inviteData());
    EXPECT_FALSE(c.isLoading());
    // An ordinary failure must stay on the page and not be taken for an ended session.
    EXPECT_EQ(expiries, 0);
}

TEST_P(InviteTest, AnEndedSessionGoesToLogin)
{
    auto& c = make();
    const QString ended = QStringLiteral("Unauthenticated");
    if (tessiv()) {
        panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(0)));
        standin::serveRewards(panel, RewardsRoute::affiliateCount,
                              PanelServer::tessivEnvelope(401, nullptr, ended, 401));
    } else {
        // The classic failure is built from its message alone, so the text is what sets an ended
        // session apart from a refusal such as "Too many codes", which ends up as a page error.
        standin::serveRewards(panel, RewardsRoute::inviteCodes, PanelServer::classicFailure(ended));
    }
    awaitTask(c.fetchData());
    EXPECT_EQ(expiries, 1);
    // Nothing else changes: the page is about to be replaced.
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(c.isLoading());
}

TEST_P(InviteTest, AnEndedSessionDuringTheRecordsLoadGoesToLoginToo)
{
    auto& c = make();
    loaded(c);
    const QString ended = QStringLiteral("Unauthenticated");
    standin::serveRewards(panel, RewardsRoute::commission,
                          tessiv() ? PanelServer::tessivEnvelope(401, nullptr, ended)
                                   : PanelServer::classicFailure(ended));
    awaitTask(c.fetchCommissionRecords());
    EXPECT_EQ(expiries, 1);
    // As with the page load, an ended session leaves no error text behind, here in the records'
    // own error.
    EXPECT_FALSE(c.recordsError());
}

TEST_P(InviteTest, RecordsLoadOnTheFirstVisitOfTheirTab)
{
    auto& c = make();
    loaded(c);
    EXPECT_FALSE(c.commissionRecords());
    serveRecords(Json::array({recordRow(1), recordRow(2)}));
    // The tab change returns without a task to await, so the test polls until the records have
    // arrived.
    c.handleTabChange(1);
    ASSERT_TRUE(waitUntil([&] { return c.commissionRecords().has_value(); }));
    EXPECT_EQ(c.commissionRecords()->data.size(), 2);
    c.handleTabChange(0);
    c.handleTabChange(1);
    EXPECT_FALSE(c.isRecordsLoading());
    // Leaving the tab and coming back sent nothing: the one request is from the first visit.
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::commission).size(), 1);

    // Once loaded, the page's refresh loads them again with the page.
    serveLoad();
    // An empty list this time, so the reloaded result cannot be mistaken for the two rows already
    // held.
    serveRecords(Json::array());
    c.refresh();
    // Refreshing is disabled while it runs, which makes the flag's return the sign that both page
    // and records are done.
    EXPECT_FALSE(c.isRefreshEnabled());
    ASSERT_TRUE(waitUntil([&] { return c.isRefreshEnabled(); }));
    // One request from the first visit to the tab and one from the refresh.
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::commission).size(), 2);
    EXPECT_TRUE(c.commissionRecords()->data.isEmpty());
}

TEST_P(InviteTest, AFailedRecordsLoadIsRetriedOnTheNextVisit)
{
    auto& c = make();
    loaded(c);
    standin::serveRewards(panel, RewardsRoute::commission, HttpReply::json(Json::object(), 502));
    c.handleTabChange(1);
    ASSERT_TRUE(waitUntil([&] { return c.recordsError().has_value(); }));
    EXPECT_FALSE(c.commissionRecords());
    // The rest of the page stays as it was.
    EXPECT_FALSE(c.error());
    EXPECT_TRUE(c.inviteData());
    serveRecords(Json::array({recordRow(7)}));
    // The load hangs on the change to tab 1, so the test goes to tab 0 and back. The failed
    // attempt left no records, and that is why this visit asks again where a loaded tab would not.
    c.handleTabChange(0);
    c.handleTabChange(1);
    ASSERT_TRUE(waitUntil([&] { return c.commissionRecords().has_value(); }));
    // A successful retry also clears the earlier error.
    EXPECT_FALSE(c.recordsError());
    EXPECT_EQ(c.commissionRecords()->data.front().id, 7);
}

// Times on the test clock: created at 0, refused at 2000, accepted again at 3000. The last step
// also shows that the refused try did not restart the three seconds, since only 1000 have passed
// after it.
TEST_P(InviteTest, CreatingIsThrottledForThreeSeconds)
{
    auto& c = make();
    loaded(c);
    if (tessiv()) {
        // The Tessiv panel only confirms that the account has its referral code.
        panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(1234)));
    } else {
        standin::serveRewards(panel, RewardsRoute::createInviteCode, PanelServer::classicOk(true));
    }
    // A successful creation reloads the page within the same call, so the load's replies must be
    // waiting behind the creation's own reply.
    serveLoad();
    awaitTask(c.createInviteCode());
    EXPECT_FALSE(c.error());
    ASSERT_FALSE(host.snacks.isEmpty());
    EXPECT_EQ(host.snacks.last(), u"Invitation code created successfully");

    clock.advance(2'000);
    // Compared with the count so far and not with a fixed number, so that one check fits both
    // families.
    const auto sent = standin::rewardsRequests(panel, RewardsRoute::createInviteCode).size();
    awaitTask(c.createInviteCode());
    EXPECT_EQ(host.snacks.last(), u"Do not create invitation codes frequently");
    EXPECT_EQ(standin::rewardsRequests(panel, RewardsRoute::createInviteCode).size(), sent);

    clock.advance(1'000);
    if (tessiv()) {
        // This reply has status 200 and brings no panel message, so the failure is shown in the
        // controller's own words; the classic panel's refusal is passed on as it came.
        panel.enqueueApi(QStringLiteral("public/user/info"),
                         PanelServer::tessivEnvelope(200, Json{{"id", 4}, {"refer_code", ""}}));
    } else {
        standin::serveRewards(panel, RewardsRoute::createInviteCode,
                              PanelServer::classicFailure(QStringLiteral("Too many codes")));
    }
    awaitTask(c.createInviteCode());
    ASSERT_TRUE(c.error());
    EXPECT_FALSE(c.isLoading());
    const QString expected =
        tessiv() ? QStringLiteral("Failed to create invite code") : QStringLiteral("Too many codes");
    EXPECT_EQ(*c.error(), expected);
    // The same text appears twice: alone as the page error, and behind a prefix in the snack bar.
    EXPECT_EQ(host.snacks.last(), QStringLiteral("Failed to create invite code: ") + expected);
}

TEST_P(InviteTest, WithdrawSendsTheTrimmedAccountAndReloads)
{
    auto& c = make();
    loaded(c);
    EXPECT_TRUE(c.isWithdrawEnabled());
    if (tessiv()) {
        // The page load has already read and kept a site configuration without withdraw methods.
        // Unless it is dropped, the methods queued here would not be asked for.
        api.tessivHttp().clearCaches();
        panel.enqueueApi(
            QStringLiteral("common/site/config"),
            PanelServer::tessivEnvelope(200, Json{{"invite", {{"withdraw_methods", {"Alipay", "USDT"}}}}}));
    } else {
        standin::serveCommerce(panel, CommerceRoute::withdrawConfig,
                               Json{{"withdraw_methods", {"Alipay", "USDT"}}, {"withdraw_close", 0}});
    }
    // Runs inside handleWithdrawButtonClick, while the host shows the dialog. A coroutine lambda
    // reads its captures through the lambda object, so the object has to live until the script
    // ends; being stored in the host takes care of that. Do not reassign the script while it runs.
    host.withdrawScript = [this](WithdrawForm& form) -> QCoro::Task<> {
        // Blanks only: refused under the field, nothing sent.
        co_await form.submit(QStringLiteral("   "));
        EXPECT_EQ(form.accountError().value_or(QString()), u"Please input the collection account");
        // Typing again removes the message under the field without waiting for the next submit.
        form.accountEdited();
        EXPECT_FALSE(form.accountError());
        // The second of the two methods, so finding it in the request shows that the choice was
        // used and not simply the head of the list.
        form.selectMethod(QStringLiteral("USDT"));
        if (tessiv()) {
            panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(1234)));
            standin::serveCommerce(panel, CommerceRoute::withdraw, true);
        } else {
            standin::serveCommerce(panel, CommerceRoute::withdraw, true);
        }
        // Queued before the submit, because a successful one starts the page reload before control
        // comes back to the script.
        serveLoad();
        co_await form.submit(QStringLiteral("  wallet-1  "));
        EXPECT_TRUE(form.isClosed());
    };
    awaitTask(c.handleWithdrawButtonClick());
    EXPECT_EQ(host.methodsShown, (QStringList{QStringLiteral("Alipay"), QStringLiteral("USDT")}));
    EXPECT_EQ(host.balanceLineShown, u"Current commission balance: ¥12.34");
    EXPECT_FALSE(c.isWithdrawing());
    // Exactly one request: the submit with blanks only never reached the panel.
    ASSERT_EQ(standin::commerceRequests(panel, CommerceRoute::withdraw).size(), 1);
    const QString sent = QString::fromUtf8(standin::commerceRequests(panel, CommerceRoute::withdraw).front().body);
    EXPECT_TRUE(sent.contains(u"wallet-1")) << sent.toStdString();
    // The check above would also pass with the blanks still in place; this one shows that they
    // were trimmed.
    EXPECT_FALSE(sent.contains(u"  wallet-1")) << sent.toStdString();
    EXPECT_TRUE(sent.contains(u"USDT")) << sent.toStdString();
    EXPECT_TRUE(
        host.snacks.contains(QStringLiteral("The withdrawal application has been submitted, please wait for review")));
    // The page reloads its account afterwards.
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading(); }));
}

TEST_P(InviteTest, WithdrawRefusalsKeepTheDialogOpen)
{
    auto& c = make();
    loaded(c);
    // Queues the withdraw methods in the family's shape, dropping the kept Tessiv configuration
    // first so that each click sees the new list.
    const auto serveMethods = [this](const Json& methods) {
        if (tessiv()) {
            api.tessivHttp().clearCaches();
            panel.enqueueApi(QStringLiteral("common/site/config"),
                             PanelServer::tessivEnvelope(200, Json{{"invite", {{"withdraw_methods", methods}}}}));
        } else {
            standin::serveCommerce(panel, CommerceRoute::withdrawConfig, Json{{"withdraw_methods", methods}});
        }
    };
    // With no method to offer there is nothing to fill in, so the click ends in a message and no
    // dialog opens.
    serveMethods(Json::array());
    awaitTask(c.handleWithdrawButtonClick());
    EXPECT_EQ(host.withdrawDialogs, 0);
    EXPECT_EQ(host.snacks.last(), u"Withdrawal disabled");

    // Moves past the window opened by the first click; otherwise the second would be turned away
    // as too frequent.
    clock.advance(InviteCodeController::kClickIntervalMs);
    serveMethods(Json::array({"Bank"}));
    bool stayedOpen = false;
    host.withdrawScript = [&](WithdrawForm& form) -> QCoro::Task<> {
        if (tessiv()) {
            panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, userRow(1234)));
            standin::refuseCommerce(panel, CommerceRoute::withdraw, QStringLiteral("Under review"));
        } else {
            standin::refuseCommerce(panel, CommerceRoute::withdraw, QStringLiteral("Under review"));
        }
        co_await form.submit(QStringLiteral("acct"));
        // Has to be read here: the host closes the form as soon as the script returns, so
        // afterwards it would look closed in any case.
        stayedOpen = !form.isClosed() && !form.isSubmitting();
    };
    awaitTask(c.handleWithdrawButtonClick());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(host.snacks.last(), u"The withdrawal application failed: Under review");
    EXPECT_FALSE(c.isWithdrawing());
}

TEST_P(InviteTest, TransferChecksTheAmountAgainstTheBalance)
{
    auto& c = make();
    loaded(c, 1234);
    struct Case {
        const char* typed;
        const char* snack;
    };
    // The balance is 1234 cents. "12.35" is one cent too much. "12.3449" would round to 1234 cents
    // and fit, yet it is refused, so the comparison uses the amount as typed, before rounding.
    // "0.004" is 0.4 cents, which rounds to 0 and counts as no amount.
    const Case refused[] = {
        {"", "Please input the amount"},
        {"abc", "Please input the amount"},
        {"0", "Please input the amount"},
        {"-1", "Please input the amount"},
        // Rounds to no cents: nothing to transfer.
        {"0.004", "Please input the amount"},
        {"12.35", "Amount to transfer cannot be greater than the current commission balance"},
        {"12.3449", "Amount to transfer cannot be greater than the current commission balance"},
    };
    // All refused amounts go through one open dialog, since a refusal leaves the form ready for
    // the next try.
    host.transferScript = [&](TransferForm& form) -> QCoro::Task<> {
        for (const Case& k : refused) {
            SCOPED_TRACE(k.typed);
            co_await form.submit(QString::fromUtf8(k.typed));
            EXPECT_EQ(host.snacks.last(), QString::fromUtf8(k.snack));
            EXPECT_FALSE(form.isClosed());
        }
        // The amounts above were refused on the client: not one request went out.
        EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::transfer).isEmpty());
        standin::serveCommerce(panel, CommerceRoute::transfer, true);
        // The reload after the transfer reports a commission of 0, which is what turns both
        // buttons off at the end.
        serveLoad(0);
        // Exactly the balance is still allowed; it goes out as 1234 cents.
        co_await form.submit(QStringLiteral("12.34"));
        EXPECT_TRUE(form.isClosed());
    };
    awaitTask(c.handleTransferButtonClick());
    ASSERT_EQ(standin::commerceRequests(panel, CommerceRoute::transfer).size(), 1);
    const QString body = QString::fromUtf8(standin::commerceRequests(panel, CommerceRoute::transfer).front().body);
    EXPECT_TRUE(body.contains(u"1234")) << body.toStdString();
    EXPECT_EQ(host.snacks.last(), u"Transferred successfully");
    // The reload may still be running when the click's task ends, so wait for it before looking at
    // the buttons.
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading(); }));
    // Reloaded: no commission left, so both buttons are off.
    EXPECT_FALSE(c.isTransferEnabled());
    EXPECT_FALSE(c.isWithdrawEnabled());
}

TEST_P(InviteTest, TransferRefusedByThePanelStaysEditable)
{
    auto& c = make();
    // A balance of ¥5.00 against a transfer of ¥1.00 passes the client's own checks, so the
    // refusal can only come from the panel.
    loaded(c, 500);
    bool stayedOpen = false;
    host.transferScript = [&](TransferForm& form) -> QCoro::Task<> {
        standin::refuseCommerce(panel, CommerceRoute::transfer, QStringLiteral("Closed today"));
        co_await form.submit(QStringLiteral("1"));
        // Taken inside the script, before the host closes the form.
        stayedOpen = !form.isClosed() && !form.isSubmitting();
    };
    awaitTask(c.handleTransferButtonClick());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(host.snacks.last(), u"Transfer failed: Closed today");
}

// The suffix names the family in the test's name, for example
// BothPanels/InviteTest.TransferRefusedByThePanelStaysEditable/Tessiv. Suffixes must differ within
// the suite.
INSTANTIATE_TEST_SUITE_P(BothPanels, InviteTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) {
                             return std::string(info.param == PanelKind::tessiv ? "Tessiv" : "Classic");
                         });

// The click throttle and the busy flag of the account card, without a panel behind the dialogs.
class InviteClicks : public ApiFixture {
protected:
    InviteClicks() { api.setToken(QStringLiteral("t")); }
};

// Times on the test clock: the click at 0 is accepted, the one at 1500 gets the message, and the
// one at 2000 is past the window but meets the busy flag and is dropped silently. Once the dialog
// ends, another click at 2000 is accepted, so neither rejected click had moved the window.
TEST_F(InviteClicks, TooFrequentWithinTwoSecondsAndNothingWhileRunning)
{
    RecordingInviteHost host;
    InviteCodeController::Services s;
    s.api = &api;
    s.clock = &clock;
    InviteCodeController c(s, host);
    // Holds the first dialog open until the test completes it, which keeps the transfer running in
    // between.
    Completer<> release;
    host.transferScript = [&](TransferForm&) -> QCoro::Task<> { co_await release.future(); };
    // Must not be awaited here: the dialog ends only after release.complete() further down, so
    // waiting would not finish.
    auto first = start(c.handleTransferButtonClick());
    EXPECT_TRUE(c.isTransferring());
    EXPECT_FALSE(c.isTransferEnabled());
    clock.advance(1'500);
    awaitTask(c.handleTransferButtonClick());
    EXPECT_EQ(host.snacks, QStringList{QStringLiteral("Operation too frequent, please try again later")});
    EXPECT_EQ(host.durations.last(), InviteCodeController::kTooFrequentMs);
    // Past the window but still running: nothing, and the last accepted click stays where it was.
    clock.advance(500);
    awaitTask(c.handleTransferButtonClick());
    EXPECT_EQ(host.snacks.size(), 1);
    EXPECT_EQ(host.transferDialogs, 1);
    release.complete();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_FALSE(c.isTransferring());
    awaitTask(c.handleTransferButtonClick());
    EXPECT_EQ(host.transferDialogs, 2);
    // The two buttons keep their own windows: the withdraw flow starts (and asks for its configuration).
    awaitTask(c.handleWithdrawButtonClick());
    // The clock has not moved since the accepted transfer click, so a shared window would have
    // stopped this request.
    EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::withdrawConfig).size(), 1);
    EXPECT_EQ(host.snacks.count(QStringLiteral("Operation too frequent, please try again later")), 1);
}

TEST(InviteLink, FromTheConfiguredLinkOrTheApiBase)
{
    // The API type picks the parameter added to a link: "code" for the classic panel, "invite" for
    // Tessiv. With no configuration at all, the classic form is used.
    RemoteConfig classic;
    classic.ossApiType = QStringLiteral("v2board");
    RemoteConfig tessiv;
    tessiv.ossApiType = QStringLiteral("tessiv");
    // Takes the configuration by value, so the two shared ones stay as they are for the other
    // rows.
    const auto with = [](RemoteConfig config, const char* link) {
        config.inviteLinkBase = QString::fromUtf8(link);
        return std::optional<RemoteConfig>(config);
    };
    // Only the scheme, host and port go into a link: the path /api/v1/ is dropped, and the port
    // 8443 stays because it is not the default.
    const QString base = QStringLiteral("https://panel.example:8443/api/v1/");
    struct Case {
        const char* name;
        std::optional<RemoteConfig> config;
        QString apiBase;
        const char* expected;
    };
    // A configured link that ends in "=" or holds "code=" or "invite=" gets the code appended as
    // it is, even behind another parameter: "?code=&a=1" becomes "?code=&a=1ABC". Any other link
    // gets the parameter with "&" if it has a query, else with "?". An API base without a scheme
    // is kept whole, and one too short to be an address leaves the bare code.
    const Case cases[] = {
        {"ends with =", with(classic, "https://x.example/r?c="), base, "https://x.example/r?c=ABC"},
        {"holds code=", with(classic, "https://x.example/r?code=&a=1"), base, "https://x.example/r?code=&a=1ABC"},
        {"holds invite=", with(tessiv, "https://x.example/?invite=x"), base, "https://x.example/?invite=xABC"},
        {"query, classic", with(classic, "https://x.example/r?a=1"), base, "https://x.example/r?a=1&code=ABC"},
        {"query, Tessiv", with(tessiv, "https://x.example/r?a=1"), base, "https://x.example/r?a=1&invite=ABC"},
        {"no query", with(classic, "https://x.example/r"), base, "https://x.example/r?code=ABC"},
        {"API base, classic", with(classic, ""), base, "https://panel.example:8443/#/register?code=ABC"},
        {"API base, Tessiv", with(tessiv, ""), base, "https://panel.example:8443/#/auth?invite=ABC"},
        {"default port dropped", with(classic, ""), QStringLiteral("https://panel.example:443/api"),
         "https://panel.example/#/register?code=ABC"},
        {"no configuration", std::nullopt, QStringLiteral("http://p.example/x"),
         "http://p.example/#/register?code=ABC"},
        {"no API base", with(classic, ""), QString(), "ABC"},
        {"no host", with(classic, ""), QStringLiteral("panel.example/api/v1"),
         "panel.example/api/v1/#/register?code=ABC"},
        {"too short", with(classic, ""), QStringLiteral("panel"), "ABC"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(InviteCodeController::inviteLink(QStringLiteral("ABC"), k.config, k.apiBase),
                  QString::fromUtf8(k.expected));
    }
}

TEST_F(InviteClicks, CopyGivesTheLinkOnlyWhenOneIsConfigured)
{
    RecordingInviteHost host;
    // Captured by reference, so the one controller sees each configuration the test puts here.
    std::optional<RemoteConfig> remote;
    QString clipboard;
    InviteCodeController::Services s;
    s.api = &api;
    s.clock = &clock;
    s.remoteConfig = [&] { return remote; };
    s.apiBase = [] { return QStringLiteral("https://panel.example/api/v1/"); };
    s.setClipboard = [&](const QString& text) { clipboard = text; };
    InviteCodeController c(s, host);

    awaitTask(c.copyInviteCode(QStringLiteral("ABC")));
    // The failed copy leaves the clipboard untouched, so it does not pass off a bare code as the
    // result.
    EXPECT_TRUE(clipboard.isEmpty());
    EXPECT_EQ(host.snacks.last(), u"Failed to copy invitation code: Cannot get config, please try again later");
    // The QR code still gets a link from the API base.
    EXPECT_EQ(c.generateInviteLink(QStringLiteral("ABC")), u"https://panel.example/#/register?code=ABC");

    // A configuration without its own link: copying now gives the bare code, although the QR
    // code's link would still be built from the API base.
    remote = RemoteConfig{};
    awaitTask(c.copyInviteCode(QStringLiteral("ABC")));
    EXPECT_EQ(clipboard, u"ABC");
    EXPECT_EQ(host.snacks.last(), u"Invitation code copied to clipboard");

    remote->inviteLinkBase = QStringLiteral("https://x.example/r?code=");
    awaitTask(c.copyInviteCode(QStringLiteral("ABC")));
    EXPECT_EQ(clipboard, u"https://x.example/r?code=ABC");
    // With a configured link, copying and the QR code must agree.
    EXPECT_EQ(clipboard, c.generateInviteLink(QStringLiteral("ABC")));
}

TEST(InviteStatistics, ShortListsShowDashes)
{
    class NoHost : public InviteCodeHost {
        void showSnackBar(const QString&, qint64, SnackTone) override {}
        QCoro::Task<> showWithdrawDialog(WithdrawForm&) override { co_return; }
        QCoro::Task<> showTransferDialog(TransferForm&) override { co_return; }
    } host;
    // None of the services is set, so building the controller and formatting its values must not
    // depend on them.
    InviteCodeController c({}, host);
    const QList<InviteStatItem> items = c.statItems();
    ASSERT_EQ(items.size(), 4);
    for (const InviteStatItem& item : items) {
        EXPECT_EQ(item.value, u"-");
    }
    // The minus sign goes before the currency symbol, and the symbol is ¥ even without a callback
    // to supply one.
    EXPECT_EQ(c.formatPrice(-150), u"-¥1.50");
    // The same moment in seconds and in milliseconds: the larger number has to be recognised as
    // milliseconds and not read as a date far in the future.
    EXPECT_EQ(InviteCodeController::formatTime(1700000000), InviteCodeController::formatTime(1700000000000));
}

} // namespace
} // namespace korvel::commerce::test
