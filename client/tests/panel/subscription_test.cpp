/*
 * Drives the account calls of the API service against a loopback panel and checks the parsed
 * records, the failure texts and how many requests were sent. The first suite runs once per panel
 * family on routes that serve a shared account record; the second covers classic paths and
 * replies. A reply queued with enqueueApi answers the next request to its path ahead of the
 * installed route, so tests queue it just before the call it is meant for. Delays and retries run
 * on the fixture's clock, which tests move by hand after waiting for the request or timer
 * concerned.
 */
#include "panel/api_fixture.h"

#include "panel_server/account_routes.h"

namespace korvel::panel::test {
namespace {

using standin::accountOk;
using standin::accountPath;
using standin::accountRefusal;
using standin::StandInAccount;

// The user and subscription records of one stand-in account, asked of both panel families over loopback.
class AccountRecordsTest : public ApiFixture, public ::testing::WithParamInterface<PanelKind> {
protected:
    AccountRecordsTest() : ApiFixture(GetParam())
    {
        // These are static and outlive a test, so a subscription chosen by an earlier test could
        // otherwise satisfy the id check of a later one.
        TessivHttp::lastUserSubscribeId.reset();
        TessivHttp::lastUserSubscribeRow.reset();
        // The routes share this record, so a test can still change the account after setup and
        // later replies follow the change. It exists by now because member initialisers run before
        // the constructor body.
        standin::installAccountRoutes(panel, account);
        api.setToken(account->token);
    }

    PanelKind kind() const { return GetParam(); }
    QString path(const char* route) const { return accountPath(kind(), route); }
    // A running total for the whole test, not the number since the last check, so expectations
    // grow from 1 to 2 and so on.
    int requestsTo(const char* route) const { return static_cast<int>(panel.apiRequests(path(route)).size()); }

    std::shared_ptr<StandInAccount> account = std::make_shared<StandInAccount>();
};

TEST_P(AccountRecordsTest, UserAndSubscriptionInClassicShapes)
{
    const UserInfo user = awaitTask(api.fetchUserInfo()).data;
    EXPECT_EQ(user.email, QStringLiteral("user@example.com"));
    EXPECT_EQ(user.balance, 1200);
    EXPECT_EQ(user.commissionBalance, 300);

    const SubscribeInfo sub = awaitTask(api.fetchSubscribeInfo()).data;
    EXPECT_EQ(sub.plan.id, 3);
    EXPECT_EQ(sub.plan.name, QStringLiteral("Pro"));
    EXPECT_EQ(sub.u, 10);
    EXPECT_EQ(sub.d, 20);
    EXPECT_EQ(sub.transferEnable, 1000);
    EXPECT_EQ(sub.expiredAt, 1'900'000'000);
    if (kind() == PanelKind::tessiv) {
        // The row in force (status 1) after an ended one; its link built on the API host from its token.
        EXPECT_EQ(sub.subscribeUrl, QStringLiteral("https://127.0.0.1/v1/client/subscribe?token=sub-token&type=clash"));
        // Fetching the subscription also remembers the id of the chosen row as a side effect.
        EXPECT_EQ(TessivHttp::lastUserSubscribeId, 7);
    } else {
        // The classic family takes the link from the reply unchanged, while the other one has to
        // assemble it.
        EXPECT_EQ(sub.subscribeUrl, account->subscribeUrl);
    }
}

TEST_P(AccountRecordsTest, SignedOutFailsBeforeAnyRequest)
{
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.fetchSubscribeInfo()), QStringLiteral("Not logged in, unable to get subscription info"));
    EXPECT_EQ(failureText(api.fetchUserInfo()), QStringLiteral("Not logged in, unable to get user info"));
    // Starting the next period while signed out reports the subscription text, because it has no
    // signed-out wording of its own.
    EXPECT_EQ(failureText(api.startNextSubscriptionPeriod()),
              QStringLiteral("Not logged in, unable to get subscription info"));
    // Counters give no value when signed out, where the other calls fail with a text.
    EXPECT_EQ(awaitTask(api.fetchUserStat()), std::nullopt);
    // Checked last and over every path, so it covers the four calls above together: none of them
    // reached the panel.
    EXPECT_TRUE(panel.requests().isEmpty());
}

TEST_P(AccountRecordsTest, AnExpiredTokenGivesThePanelsOwnWords)
{
    api.setToken(QStringLiteral("stale"));
    const QString expected =
        kind() == PanelKind::tessiv ? QStringLiteral("Unauthenticated") : QStringLiteral("未登录或登陆已过期");
    // The panel's wording has to come through unchanged for both calls, without the client's own
    // signed-out text replacing it.
    EXPECT_EQ(failureText(api.fetchSubscribeInfo()), expected);
    EXPECT_EQ(failureText(api.fetchUserInfo()), expected);
}

TEST_P(AccountRecordsTest, ConcurrentCallersShareOneRequestUntilItEnds)
{
    struct Case {
        const char* name;
        const char* route;
        // A factory rather than a task, since a case needs three separate tasks. The lambda
        // coroutines reach this through their closure, so the array holding them must outlive the
        // tasks.
        std::function<QCoro::Task<>()> call;
    };
    const Case cases[] = {
        {"user", "info", [this]() -> QCoro::Task<> { co_await api.fetchUserInfo(); }},
        {"subscription", "subscribe", [this]() -> QCoro::Task<> { co_await api.fetchSubscribeInfo(); }},
        {"counters", "stat", [this]() -> QCoro::Task<> { co_await api.fetchUserStat(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls start before either is awaited, so the second finds the first still running
        // and joins it.
        auto first = start(c.call());
        auto second = start(c.call());
        ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
        EXPECT_FALSE(first->error || second->error);
        EXPECT_EQ(requestsTo(c.route), 1);
        // A third call after both have ended must raise the total from 1 to 2, which shows that
        // the request was shared while running and its result was not cached.
        awaitTask(c.call());
        EXPECT_EQ(requestsTo(c.route), 2);
    }
}

TEST_P(AccountRecordsTest, AForcedSubscriptionFetchSendsItsOwnRequestAfterTheRunningOne)
{
    // The first reply is an empty list held back for 1000 ms on the test clock. The next request
    // gets the account's normal reply with the plan Pro, so the plan name tells which reply a
    // caller received.
    panel.enqueueApi(path("subscribe"), accountOk(kind(), Json::array()).delayed(1'000));
    auto running = start(api.fetchSubscribeInfo());
    // The running request must have reached the panel before the forced one starts, or the order
    // under test would not be fixed.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("subscribe") == 1; }));
    auto forced = start(api.fetchSubscribeInfo(true));
    // Gives the forced call time to send something wrongly early; without this pause the count of
    // 1 would prove nothing.
    settle();
    EXPECT_EQ(requestsTo("subscribe"), 1);
    // Releases the held reply, and with it the forced call's own request.
    clock.advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return forced->done; }));
    EXPECT_EQ(requestsTo("subscribe"), 2);
    EXPECT_EQ(forced->value->data.plan.name, QStringLiteral("Pro"));
}

TEST_P(AccountRecordsTest, NextPeriod)
{
    // The first call is answered by the account's installed route and has to succeed. Then a data
    // value of 0 also counts as success, while false further down means failure.
    awaitTask(api.startNextSubscriptionPeriod());
    panel.enqueueApi(path("newPeriod"), accountOk(kind(), 0));
    awaitTask(api.startNextSubscriptionPeriod());
    panel.enqueueApi(path("newPeriod"), accountRefusal(kind(), QStringLiteral("Period still running"), false));
    EXPECT_EQ(failureText(api.startNextSubscriptionPeriod()), QStringLiteral("Period still running"));
    // False data without any message falls back to the client's general text, unlike the refusal
    // above, whose text is passed on.
    panel.enqueueApi(path("newPeriod"), accountOk(kind(), false));
    EXPECT_EQ(failureText(api.startNextSubscriptionPeriod()),
              QStringLiteral("Operation failed, please try again later."));
}

TEST_P(AccountRecordsTest, CountersNeedAtLeastThreeIntegers)
{
    EXPECT_EQ(awaitTask(api.fetchUserStat()), QList<qint64>({2, 1, 0}));
    // Two integers are one short, so the whole reply is dropped instead of being padded.
    panel.enqueueApi(path("stat"), accountOk(kind(), Json::array({1, 2})));
    EXPECT_EQ(awaitTask(api.fetchUserStat()), std::nullopt);
    // A server error gives no value as well; the caller sees no exception.
    panel.enqueueApi(path("stat"), HttpReply::text("Bad gateway", 502));
    EXPECT_EQ(awaitTask(api.fetchUserStat()), std::nullopt);
}

TEST_P(AccountRecordsTest, ALinklessSubscriptionIsAskedForThreeTimesMore)
{
    // Both are cleared because the families get their link from different places: one builds it
    // from the token, the other reads the address.
    account->subscribeToken.clear();
    account->subscribeUrl.clear();
    auto resolving = start(api.fetchSubscribeInfoResolvingUrl(false, true));
    // Each pair holds the wait before the next request and the total once it is sent: request 2
    // after 800 ms, 3 after a further 2000 and 4 after a further 3000.
    for (const auto& [waitMs, asked] : {std::pair{800, 2}, {2'000, 3}, {3'000, 4}}) {
        // The timer is set after the previous reply has been handled, so the clock must not move
        // until it exists. The init-capture is there because a C++17 lambda cannot capture a
        // structured binding directly.
        ASSERT_TRUE(waitUntil([&, waitMs = waitMs] { return clock.hasTimerDueAt(clock.nowMs() + waitMs); }));
        EXPECT_EQ(requestsTo("subscribe"), asked - 1);
        // Stops 1 ms short, for example at 799 of 800, to show that nothing is sent early; the
        // last millisecond then triggers the request.
        clock.advance(waitMs - 1);
        settle(20);
        EXPECT_EQ(requestsTo("subscribe"), asked - 1);
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&, asked = asked] { return requestsTo("subscribe") == asked; }));
    }
    // After the fourth linkless reply the call ends normally and hands back the last record, so a
    // missing link is for the caller to detect and is not an error.
    ASSERT_TRUE(waitUntil([&] { return resolving->done; }));
    ASSERT_FALSE(resolving->error);
    EXPECT_FALSE(ApiService::hasClientSubscribeUrl(*resolving->value));
    EXPECT_EQ(resolving->value->data.plan.name, QStringLiteral("Pro"));
}

// The generator turns the parameter into a readable test suffix; it must be unique for each value.
INSTANTIATE_TEST_SUITE_P(BothFamilies, AccountRecordsTest, ::testing::Values(PanelKind::v2board, PanelKind::tessiv),
                         [](const auto& info) { return info.param == PanelKind::tessiv ? "Tessiv" : "Classic"; });

class ClassicSubscriptionTest : public ApiFixture {
protected:
    // The token's value does not matter here, but without one the subscription call would fail
    // before sending a request.
    ClassicSubscriptionTest() { api.setToken(QStringLiteral("t")); }
};

TEST_F(ClassicSubscriptionTest, SubPathLandsUnderUser)
{
    // A blank setting means the default path. A single segment goes under /user with or without
    // its leading slash, while a setting with an inner slash, such as client/sub, counts as a full
    // path and just gains the leading slash.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/user/getSubscribe"},
        {"  ", "/user/getSubscribe"},
        {"getSubscribe", "/user/getSubscribe"},
        {"/getSubscribe", "/user/getSubscribe"},
        {"client/sub", "/client/sub"},
        {"/user/sub", "/user/sub"},
    };
    for (const auto& [subPath, expected] : cases) {
        SCOPED_TRACE(subPath);
        config.config->subscribePath = QString::fromLatin1(subPath);
        EXPECT_EQ(api.resolveV2SubscribeApiPath(), QString::fromLatin1(expected));
    }
}

TEST_F(ClassicSubscriptionTest, RefusalsAndAbnormalReplies)
{
    const QString path = QStringLiteral("/user/getSubscribe");
    struct Case {
        const char* name;
        HttpReply reply;
        QString expected;
    };
    // A message under either key wins when data is null or false. An empty map or empty body gives
    // the abnormal-data text, a list the shorter text, and a 500 reports its HTTP status.
    const Case cases[] = {
        {"403 with a message and null data", HttpReply::json(Json{{"message", "Banned"}, {"data", nullptr}}, 403),
         QStringLiteral("Banned")},
        {"msg with false data", HttpReply::json(Json{{"msg", "No plan"}, {"data", false}}), QStringLiteral("No plan")},
        {"404 without message", HttpReply::json(Json::object(), 404),
         QStringLiteral("Failed to get subscription info, server returned abnormal data")},
        {"200 with an empty body", HttpReply::text("", 200),
         QStringLiteral("Failed to get subscription info, server returned abnormal data")},
        {"200 with a list", HttpReply::json(Json::array()), QStringLiteral("Failed to get subscription info")},
        {"500", HttpReply::json(Json::object(), 500),
         QStringLiteral("Failed to get subscription info: Bad response: HTTP 500")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.enqueueApi(path, c.reply);
        EXPECT_EQ(failureText(api.fetchSubscribeInfo()), c.expected);
    }
}

TEST_F(ClassicSubscriptionTest, CountersAreReadLeniently)
{
    const QString path = QStringLiteral("/user/getStat");
    // Numeric text and a whole-number double are accepted, so 1, "2" and 3.0 read as 1, 2 and 3.
    panel.enqueueApi(path, PanelServer::classicOk(Json::array({1, "2", 3.0})));
    EXPECT_EQ(awaitTask(api.fetchUserStat()), QList<qint64>({1, 2, 3}));
    // One unreadable entry discards the whole list, since dropping it alone would shift the later
    // counters.
    panel.enqueueApi(path, PanelServer::classicOk(Json::array({1, "two", 3})));
    EXPECT_EQ(awaitTask(api.fetchUserStat()), std::nullopt);
}

} // namespace
} // namespace korvel::panel::test
