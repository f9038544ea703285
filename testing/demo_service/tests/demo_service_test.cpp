// The demo service driven by the real panel client over loopback: the configuration service finds the demo panel
// through the service's own sources, and the panel client signs in, reads the account and the subscription, buys a
// plan with the demo payment and talks to the demo staff. One manual clock for the service and the client.

#include "demo_service/demo_data.h"
#include "demo_service/demo_service.h"
#include "demo_service/demo_state.h"

#include "fake_core/config_summary.h"
#include "models/constants.h"
#include "models/profile.h"
#include "panel/api_service.h"
#include "panel/checkout_runner.h"
#include "panel/config_service.h"
#include "panel/http_client.h"
#include "panel/request.h"
#include "panel_server/panel_stand_ins.h"
#include "storage/config_encrypt.h"
#include "storage/preferences.h"
#include "storage/prefs_cipher.h"
#include "storage/secure_preferences.h"
#include "support/event_wait.h"
#include "util/utils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel::demo {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;

// The LL suffix makes the product 64-bit. A plan of 300 GiB is 322122547200 bytes, which a 32-bit
// int could not hold.
constexpr qint64 kGiBytes = 1024LL * 1024 * 1024;

// A task without a value as one that gives true, for awaitTask().
QCoro::Task<bool> ended(QCoro::Task<> task)
{
    // A failure in the wrapped task passes through co_await, so the result is true only when the
    // task ended without an exception.
    co_await std::move(task);
    co_return true;
}

// GoogleTest builds a fresh fixture for each test, so every test has its own clock, storage and
// running service. The constructor makes no client: a test calls makeClient() to stay signed out,
// or signIn() to go on with a session.
class DemoServiceTest : public ::testing::Test {
protected:
    DemoServiceTest()
        : preferences(dir.filePath(QStringLiteral("shared_preferences.json"))),
          cipher(QByteArray(32, 'k')),
          secure(preferences, cipher),
          demo(clock)
    {
        // The current API address lives outside the fixture, so it is cleared here and again in
        // the destructor. An address left by one test would otherwise be visible in the next.
        setCurrentApiBaseUrl(std::nullopt);
        // The proxy keeps only a pointer, so it must not be used after the clock is gone.
        fallbackProxy.clock = &clock;
        // A constructor cannot use ASSERT, which leaves the function with a return. The result is
        // kept and each fixture test asserts it first.
        started = demo.start();
    }
    ~DemoServiceTest() override
    {
        // A test that stopped before makeClient() has no configuration service. Where there is
        // one, its updater goes first, because the callback uses api, which is reset below.
        if (config) {
            config->setBaseUrlUpdater({});
        }
        // Work still running (a silent refresh, a store write) ends before the client goes.
        clock.advance(60'000);
        // Waiting for a write of its own runs the event loop after the clock has moved, so work
        // that came due gets its turn.
        awaitTask(preferences.setBool(QStringLiteral("drained"), true));
        // The panel client was built on *config, so it goes before the configuration service.
        api.reset();
        config.reset();
        setCurrentApiBaseUrl(std::nullopt);
    }

    // The real configuration service and panel client, wired as the application wires them.
    void makeClient(panel::ConfigSourceSettings sources)
    {
        // The configuration service comes first because the panel client takes a reference to it.
        // Both use the fixture's stores, so a second call in the same test starts from what the
        // first client saved.
        config = std::make_unique<panel::ConfigService>(secure, preferences, fallbackProxy, environment,
                                                        std::move(sources), clock);
        api = std::make_unique<panel::ApiService>(*config, fallbackProxy, environment, clock);
        // The lambda reads the api member when it is called, not when it is set. Whoever resets
        // api must clear this updater first, or a late address change would go through a null
        // pointer.
        config->setBaseUrlUpdater([this](const std::optional<QString>& url) { api->updateBaseUrl(url); });
        // Without the stores, a client made later in the same test could not find the saved token
        // again.
        api->setSessionStores(&secure, &preferences);
    }
    void makeClient() { makeClient(demo.address().configSources()); }

    // The client with its configuration loaded and the demo account signed in.
    void signIn()
    {
        // ASSERT macros need a function that returns void, so signIn() gives no result and the
        // token is read from api afterwards.
        makeClient();
        // The availability check loads the configuration and sets the API address, so it has to
        // end before the login call that needs this address.
        ASSERT_TRUE(awaitTask(config->checkAvailability(true)));
        awaitTask(api->login(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword)));
        ASSERT_TRUE(api->getToken());
    }

    // The text a failed task fails with.
    template <class T>
    QString failureText(QCoro::Task<T> task)
    {
        // start() keeps a failure in the returned state instead of throwing it here, so the wait
        // below ends on success and on failure alike.
        auto p = start(std::move(task));
        // EXPECT is used because this function returns a value, which ASSERT does not allow.
        EXPECT_TRUE(waitUntil([&] { return p->done; })) << "task did not end";
        try {
            if (p->error) {
                // Rethrowing lets the handlers sort the error by type. They are tried in order, so
                // the panel's own message() is taken before the general what().
                std::rethrow_exception(p->error);
            }
        } catch (const panel::MessageError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        // A task that succeeded, or never ended, arrives here. The test is marked failed and the
        // empty text also breaks callers that only check for some text.
        ADD_FAILURE() << "did not fail";
        return {};
    }

    // Seconds on the manual clock, the same one the service runs on, so expiry times can be
    // compared with it exactly.
    qint64 nowSecs() const { return clock.now().toSecsSinceEpoch(); }

    // Members are built in this order and destroyed in reverse. The clock must stay first because
    // the service and the clients use it, and the directory must come before the preferences file
    // inside it.
    ManualClock clock;
    QTemporaryDir dir;
    storage::Preferences preferences;
    storage::PrefsCipher cipher;
    storage::SecurePreferences secure;
    standin::StandInEnvironment environment;
    standin::StandInFallbackProxy fallbackProxy;
    DemoService demo;
    bool started = false;
    std::unique_ptr<panel::ConfigService> config;
    std::unique_ptr<panel::ApiService> api;
};

TEST_F(DemoServiceTest, EverySourceIsOnTheServiceAndEachAloneLeadsToTheDemoPanel)
{
    ASSERT_TRUE(started);
    const panel::ConfigSourceSettings all = demo.address().configSources();
    ASSERT_EQ(all.sources.size(), 2);
    // The second source, the TXT record case below, is not in this list. The three DNS endpoints
    // stand here instead.
    for (const QString& endpoint : {all.sources[0], all.aliDnsEndpoint, all.dnsPodEndpoint, all.cloudflareEndpoint}) {
        EXPECT_TRUE(endpoint.startsWith(demo.origin() + u'/')) << endpoint.toStdString();
    }
    // Sealed with a pair of its own, not the build's.
    EXPECT_NE(all.cipher.key, panel::OssCipherKey::builtIn().key);

    struct Case {
        const char* name;
        // Index into all.sources: 0 for the address, 1 for the TXT records.
        int source;
    };
    for (const Case& c : {Case{"an address", 0}, Case{"DNS TXT records", 1}}) {
        SCOPED_TRACE(c.name);
        panel::ConfigSourceSettings one = all;
        // With one source left in the list, the other cannot hide a failure of the one under test.
        one.sources = {all.sources[c.source]};
        makeClient(one);
        ASSERT_TRUE(awaitTask(config->checkAvailability(true)));
        const std::optional<RemoteConfig> remote = config->currentConfig();
        ASSERT_TRUE(remote);
        EXPECT_EQ(remote->apiHosts, QStringList{demo.origin()});
        EXPECT_EQ(remote->ossApiType, u"v2board");
        EXPECT_EQ(remote->ticketSwitch, 1);
        EXPECT_EQ(remote->checkInSwitch, 1);
        // Every address the configuration names is on the service: nothing reaches outside.
        for (const QString& address : {remote->inviteLinkBase, remote->updateInfoUrl, remote->moreLinksSource,
                                       remote->websiteUrl, remote->serviceTestUrl}) {
            EXPECT_TRUE(address.startsWith(demo.origin())) << address.toStdString();
        }
        EXPECT_TRUE(remote->customerServiceEndpoint.isEmpty());
        EXPECT_TRUE(remote->groupUrl.isEmpty());
        // The address was cleared before this round, so a match shows that loading the
        // configuration set it.
        EXPECT_EQ(currentApiBaseUrl(), demo.apiBase());
        EXPECT_TRUE(config->isHostReady());
        config->setBaseUrlUpdater({});
        api.reset();
        config.reset();
        // The cached configuration would let the second round pass without its own source, so it
        // is removed together with both client objects and the address.
        awaitTask(secure.remove(panel::ConfigService::kCachedRemoteConfigKey));
        setCurrentApiBaseUrl(std::nullopt);
    }
}

TEST_F(DemoServiceTest, SignInTakesOnlyTheDemoPasswordAndTheSessionOutlivesTheClient)
{
    ASSERT_TRUE(started);
    makeClient();
    ASSERT_TRUE(awaitTask(config->checkAvailability(true)));
    // The exact text is compared, and the next check shows that a refused login leaves no token
    // behind.
    EXPECT_EQ(failureText(api->login(QString::fromLatin1(kDemoEmail), QStringLiteral("wrong-password"))),
              u"Incorrect email or password");
    EXPECT_FALSE(api->getToken());
    // The password is compared exactly, as typed.
    EXPECT_EQ(failureText(api->login(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword) + u' ')),
              u"Incorrect email or password");
    EXPECT_FALSE(failureText(api->fetchUserInfo()).isEmpty()); // signed out

    awaitTask(api->login(QString::fromLatin1(kDemoEmail), QString::fromLatin1(kDemoPassword)));
    // Kept to compare with the token that the second client loads from storage.
    const std::optional<QString> token = api->getToken();
    ASSERT_TRUE(token);

    const UserInfo user = awaitTask(api->fetchUserInfo()).data;
    EXPECT_EQ(user.email, QString::fromLatin1(kDemoEmail));
    EXPECT_GT(user.balance, 0);
    const SubscribeInfo sub = awaitTask(api->fetchSubscribeInfo()).data;
    EXPECT_EQ(sub.plan.name, u"Standard");
    EXPECT_EQ(sub.transferEnable, 300 * kGiBytes);
    EXPECT_GT(sub.u + sub.d, 0);
    // The account starts with part of its traffic used, above zero and below the 300 GiB limit, so
    // a usage display has something to show.
    EXPECT_LT(sub.u + sub.d, sub.transferEnable);
    ASSERT_TRUE(sub.expiredAt);
    EXPECT_GT(*sub.expiredAt, nowSecs());
    EXPECT_EQ(sub.subscribeUrl, demo.subscriptionUrl());

    // A client started again with the saved token is still signed in while the service runs.
    config->setBaseUrlUpdater({});
    // Only the client objects are replaced. The stores and the service stay, as they would when an
    // application restarts against a running panel.
    api.reset();
    config.reset();
    makeClient();
    // The token comes from storage alone: no login is made on this client. The configuration is
    // loaded after it, since the account call below needs an address.
    awaitTask(api->loadSavedToken());
    EXPECT_EQ(api->getToken(), token);
    ASSERT_TRUE(awaitTask(config->checkAvailability(true)));
    EXPECT_EQ(awaitTask(api->fetchUserInfo()).data.email, QString::fromLatin1(kDemoEmail));

    // A made-up token is not.
    api->setToken(QStringLiteral("not-a-token"));
    // Only the failure counts here, not its text, so the error is checked directly instead of
    // through failureText().
    auto refused = start(api->fetchUserInfo());
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    EXPECT_TRUE(refused->error);
}

TEST_F(DemoServiceTest, TheSubscriptionIsAConfigurationTheStandInCoreReads)
{
    ASSERT_TRUE(started);
    signIn();
    // A missing address becomes an empty string, which the next assertion stops before it is used
    // as a request path.
    const QString url =
        awaitTask(api->fetchSubscribeInfoResolvingUrl(false, true)).data.subscribeUrl.value_or(QString());
    ASSERT_FALSE(url.isEmpty());

    // This client is separate from the signed-in one, and the request sets only a path and a
    // response type. What admits the caller must therefore be in the address itself, as the
    // guessed token at the end confirms.
    panel::HttpClient client(clock);
    panel::RequestOptions request;
    request.path = url;
    request.responseType = panel::ResponseType::bytes;
    const panel::HttpResponse response = awaitTask(client.fetch(request));
    ASSERT_EQ(response.statusCode, 200);
    const QString text = response.text();
    EXPECT_TRUE(storage::isValidConfig(text));

    const fake_core::ConfigSummary summary = fake_core::readConfigSummary(text.toStdString());
    // The reader returns an otherwise empty summary for text it does not take as plain, so the
    // checks below would have nothing to look at.
    ASSERT_TRUE(summary.plain);
    EXPECT_EQ(summary.proxies.size(), 12u);
    QStringList names;
    for (const fake_core::ConfigProxy& proxy : summary.proxies) {
        names << QString::fromStdString(proxy.name);
        EXPECT_FALSE(proxy.type.empty());
    }
    // The list still has 12 entries after duplicates are dropped, so all node names differ. Groups
    // refer to nodes by name and need that.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 12);
    // Gives a pointer into summary.groups, valid while summary lives, or null when no group has
    // the name. The return type is written out because the two return statements have different
    // types.
    const auto group = [&summary](const char* name) -> const fake_core::ConfigGroup* {
        for (const fake_core::ConfigGroup& g : summary.groups) {
            if (g.name == name) {
                return &g;
            }
        }
        return nullptr;
    };
    const fake_core::ConfigGroup* proxy = group("Proxy");
    const fake_core::ConfigGroup* automatic = group("Auto");
    ASSERT_TRUE(proxy && automatic);
    EXPECT_EQ(proxy->type, "select");
    EXPECT_EQ(automatic->type, "url-test");
    EXPECT_EQ(automatic->proxies.size(), 12u);
    // Every member names a node, a group or a built-in.
    for (const fake_core::ConfigGroup& g : summary.groups) {
        for (const std::string& member : g.proxies) {
            // The lookup accepts groups as members too, since one group may list another. A
            // non-null pointer counts as found.
            const bool known = names.contains(QString::fromStdString(member)) || group(member.c_str())
                               || member == "DIRECT" || member == "REJECT";
            EXPECT_TRUE(known) << g.name << " names " << member;
        }
    }
    ASSERT_FALSE(summary.rules.empty());
    // Rules are tried from the top and MATCH takes everything, so it has to be the last one.
    EXPECT_EQ(summary.rules.back(), "MATCH,Proxy");
    // The url-test group tests against the service itself.
    EXPECT_TRUE(text.contains(demo.origin() + QStringLiteral("/generate_204")));

    // The usage header and the file name, as the profile download reads them.
    const SubscriptionInfo info = SubscriptionInfo::formHString(
        QString::fromLatin1(response.headers.value("subscription-userinfo").value_or(QByteArray())));
    // The header and the account call must report the same numbers, because the application reads
    // usage from both.
    const SubscribeInfo sub = awaitTask(api->fetchSubscribeInfo()).data;
    EXPECT_EQ(info.upload, sub.u);
    EXPECT_EQ(info.download, sub.d);
    EXPECT_EQ(info.total, sub.transferEnable);
    EXPECT_EQ(utils::getFileNameForDisposition(
                  QString::fromLatin1(response.headers.value("content-disposition").value_or(QByteArray()))),
              QStringLiteral("Korvel Demo"));

    // Another token gets nothing.
    request.path = url.left(url.indexOf(u'=') + 1) + QStringLiteral("guess");
    // The path keeps everything up to the first '=' and puts a wrong token after it. Accepting any
    // status lets the 403 come back as a response that can be compared, not as a failure.
    request.acceptance = panel::StatusAcceptance::any;
    EXPECT_EQ(awaitTask(client.fetch(request)).statusCode, 403);
}

// The benchmark's large subscription: the demo nodes and numbered ones, every one in the groups that list all.
TEST(DemoSubscription, ANodeCountAboveTwelveAddsNumberedNodes)
{
    // Zero and 12 both give the 12 demo nodes, while 2000 gives 2000. The count is a wanted total,
    // not a number of nodes to add.
    for (const int count : {0, 12, 2000}) {
        SCOPED_TRACE(count);
        // The text is made by a direct call, so this test needs no running service and no fixture.
        const fake_core::ConfigSummary summary =
            fake_core::readConfigSummary(subscriptionYaml(QStringLiteral("http://127.0.0.1:1"), count).toStdString());
        const size_t expected = std::max(count, 12);
        EXPECT_EQ(summary.proxies.size(), expected);
        EXPECT_EQ(static_cast<size_t>(subscriptionNodeNames(count).size()), expected);
        for (const fake_core::ConfigGroup& g : summary.groups) {
            if (g.name == "Auto") {
                EXPECT_EQ(g.proxies.size(), expected);
            }
        }
    }
}

TEST_F(DemoServiceTest, AnOrderPaidWithTheDemoMethodChangesThePlanAtOnce)
{
    ASSERT_TRUE(started);
    signIn();
    const PlanResponse plans = awaitTask(api->fetchPlans());
    ASSERT_GE(plans.plans.size(), 3);
    for (const Plan& plan : plans.plans) {
        // Each price is optional, and a plan without any of them could not be bought. One is
        // enough.
        const bool priced = plan.monthPrice || plan.quarterPrice || plan.yearPrice || plan.onetimePrice;
        EXPECT_TRUE(priced) << plan.name.toStdString();
        EXPECT_EQ(plan.show, 1);
    }
    const auto premium =
        std::find_if(plans.plans.begin(), plans.plans.end(), [](const Plan& p) { return p.name == u"Premium"; });
    // premium is an iterator into plans.plans, so that list must stay unchanged to the end of the
    // test.
    ASSERT_NE(premium, plans.plans.end());
    ASSERT_TRUE(premium->yearPrice);
    const PlanDetail detail = awaitTask(api->fetchPlanDetail(premium->id));
    EXPECT_EQ(detail.planName, u"Premium");
    // No plan has the id 999, so this must fail instead of giving empty details.
    EXPECT_FALSE(failureText(api->fetchPlanDetail(999)).isEmpty());

    const QList<PaymentMethod> methods = awaitTask(api->fetchPaymentMethods());
    ASSERT_EQ(methods.size(), 1);
    const Coupon coupon = Coupon::fromJson(awaitTask(api->checkCoupon(QStringLiteral("DEMO10"), premium->id)));
    EXPECT_EQ(coupon.type, 2);
    EXPECT_FALSE(failureText(api->checkCoupon(QStringLiteral("NOPE"), premium->id)).isEmpty());

    // Taken before the order, so it is a lower bound for the moment the new period starts.
    const qint64 before = nowSecs();
    const QString tradeNo =
        awaitTask(api->createOrder(premium->id, QStringLiteral("year_price"), QStringLiteral("DEMO10")));
    ASSERT_FALSE(tradeNo.isEmpty());
    // The order states seen in this test are 0 while unpaid, 2 after a cancel and 3 once paid.
    EXPECT_EQ(awaitTask(api->checkOrderStatus(tradeNo)), 0);
    // The service's total is compared with the discount the client's own Coupon works out, so both
    // sides must round alike.
    EXPECT_EQ(awaitTask(api->fetchOrderDetail(tradeNo)).totalAmount,
              coupon.calculateDiscountedPrice(*premium->yearPrice));
    // One unpaid order at a time, as the panel keeps it.
    EXPECT_FALSE(failureText(api->createOrder(premium->id, QStringLiteral("month_price"), std::nullopt)).isEmpty());

    const Json checkout = awaitTask(api->submitPayment(tradeNo, methods.front().id));
    // The demo payment ends at once: the answer counts as a direct success, so there is no payment
    // page to open.
    EXPECT_TRUE(panel::PaymentCheckoutRunner::isDirectSuccess(qstr(checkout["data"])));
    EXPECT_EQ(awaitTask(api->checkOrderStatus(tradeNo)), 3);
    // Paid once is paid.
    EXPECT_FALSE(failureText(api->submitPayment(tradeNo, methods.front().id)).isEmpty());

    const SubscribeInfo sub = awaitTask(api->fetchSubscribeInfo(true)).data;
    EXPECT_EQ(sub.plan.name, u"Premium");
    EXPECT_EQ(sub.transferEnable, 1000 * kGiBytes);
    // The new plan starts with its usage counted from zero, although the old one had traffic used.
    EXPECT_EQ(sub.u + sub.d, 0);
    ASSERT_TRUE(sub.expiredAt);
    // 360 days are 31104000 seconds. The bound is a little under a year, so the exact length of
    // the calendar year does not matter.
    EXPECT_GE(*sub.expiredAt, before + 360 * 86'400);

    const OrderResponse orders = awaitTask(api->fetchOrders());
    ASSERT_FALSE(orders.data.isEmpty());
    // The newest order comes first, so front() is the one just paid.
    EXPECT_EQ(orders.data.front().tradeNo, tradeNo);
    EXPECT_EQ(orders.data.front().status, 3);
    EXPECT_EQ(orders.data.front().plan.name, u"Premium");

    // A top-up lands on the balance; a cancelled order stays cancelled and unpaid.
    const qint64 balance = awaitTask(api->fetchUserInfo()).data.balance;
    const QString topUp = awaitTask(api->createBalanceRechargeOrder(1000, methods.front().id));
    awaitTask(api->submitPayment(topUp, methods.front().id));
    // The balance grows by exactly the amount ordered, 1000, with no fee or bonus.
    EXPECT_EQ(awaitTask(api->fetchUserInfo()).data.balance, balance + 1000);
    // A new order is accepted again because the plan order and the top-up before it are both paid.
    const QString dropped = awaitTask(api->createOrder(premium->id, QStringLiteral("month_price"), std::nullopt));
    EXPECT_TRUE(awaitTask(api->cancelOrder(dropped)));
    EXPECT_EQ(awaitTask(api->checkOrderStatus(dropped)), 2);
    EXPECT_FALSE(failureText(api->submitPayment(dropped, methods.front().id)).isEmpty());
}

TEST_F(DemoServiceTest, ATicketIsAnsweredByTheStaffAMomentLater)
{
    ASSERT_TRUE(started);
    signIn();
    // The account may already have tickets, so the test counts from this number and not from zero.
    const qsizetype before = awaitTask(api->fetchTickets()).size();
    ASSERT_TRUE(awaitTask(api->createTicket(QStringLiteral("Slow at night"), 1, QStringLiteral("Videos stall."))));
    QList<Ticket> tickets = awaitTask(api->fetchTickets());
    ASSERT_EQ(tickets.size(), before + 1);
    // A copy, so its id stays usable whatever happens to the list later. The newest ticket is at
    // the front.
    const Ticket opened = tickets.front();
    EXPECT_EQ(opened.subject, u"Slow at night");
    EXPECT_EQ(opened.status, 0);
    // Only one open ticket at a time.
    EXPECT_FALSE(failureText(api->createTicket(QStringLiteral("Again"), 0, QStringLiteral("x"))).isEmpty());

    std::optional<QList<TicketMessage>> messages = awaitTask(api->fetchTicketDetail(opened.id)).messages;
    ASSERT_TRUE(messages);
    // The clock has not moved since the ticket was opened, so only the user's own message can be
    // there.
    ASSERT_EQ(messages->size(), 1);
    EXPECT_TRUE(messages->front().isMe);

    // Five seconds in milliseconds. The staff's answer comes due on the manual clock, so the test
    // does not really wait.
    clock.advance(5'000);
    messages = awaitTask(api->fetchTicketDetail(opened.id)).messages;
    ASSERT_TRUE(messages && messages->size() == 2);
    EXPECT_FALSE(messages->back().isMe);
    EXPECT_TRUE(messages->back().message.contains(u"delay")) << messages->back().message.toStdString();

    ASSERT_TRUE(awaitTask(api->replyTicket(opened.id, QStringLiteral("Thanks, it works now."))));
    clock.advance(5'000);
    messages = awaitTask(api->fetchTicketDetail(opened.id)).messages;
    // Two messages from before, the user's reply and the second staff answer make four.
    ASSERT_TRUE(messages && messages->size() == 4);
    EXPECT_FALSE(messages->back().isMe);

    ASSERT_TRUE(awaitTask(api->closeTicket(opened.id)));
    // An open ticket had status 0 above, and a closed one has 1.
    EXPECT_EQ(awaitTask(api->fetchTicketDetail(opened.id)).status, 1);
    EXPECT_EQ(failureText(api->replyTicket(opened.id, QStringLiteral("one more"))), u"The ticket is closed");
}

TEST_F(DemoServiceTest, TheMainScreensGetAnAnswerForEveryCallTheyMake)
{
    ASSERT_TRUE(started);
    signIn();
    // Notices addressed to this client.
    const QList<Json> notices = awaitTask(api->fetchNotices(true));
    EXPECT_EQ(notices.size(), 3);
    // The knowledge centre: categories, and an article.
    const KnowledgeListResponse list = awaitTask(api->fetchKnowledgeList(QStringLiteral("en-US")));
    ASSERT_FALSE(list.categories.isEmpty());
    // Entries are pairs of a category and its articles, so this takes the first article of the
    // first category, as a copy.
    const KnowledgeItem first = list.categories.entries().front().second.front();
    const KnowledgeDetail article = awaitTask(api->fetchKnowledgeDetail(first.id, QStringLiteral("en-US"))).detail;
    EXPECT_EQ(article.title, first.title);
    EXPECT_FALSE(article.body.isEmpty());

    // Check-in once a day.
    EXPECT_FALSE(awaitTask(api->checkIn()).isEmpty());
    // The clock stands still between the two calls, so both fall on the same day.
    EXPECT_EQ(failureText(api->checkIn()), u"You have already checked in today");
    // A full day in milliseconds, which reaches the next date whatever time the clock started at.
    clock.advance(86'400'000);
    EXPECT_FALSE(awaitTask(api->checkIn()).isEmpty());

    // Counters, traffic, invitations and commission.
    const std::optional<QList<qint64>> stat = awaitTask(api->fetchUserStat());
    ASSERT_TRUE(stat);
    EXPECT_GE(stat->size(), 3);
    EXPECT_EQ(awaitTask(api->fetchTrafficLogs()).size(), 7);
    const InviteCodeResponse invite = awaitTask(api->fetchInviteCodes());
    ASSERT_EQ(invite.codes.size(), 1);
    EXPECT_GE(invite.stat.size(), 4);
    // createInviteCode() gives no value, so ended() turns its success into a true that awaitTask()
    // can return.
    EXPECT_TRUE(awaitTask(ended(api->createInviteCode())));
    EXPECT_EQ(awaitTask(api->fetchInviteCodes()).codes.size(), 2);
    EXPECT_FALSE(awaitTask(api->fetchCommissionDetails()).data.isEmpty());
    const Json withdraw = awaitTask(api->fetchWithdrawConfig());
    EXPECT_TRUE(withdraw["withdraw_methods"].is_array());

    const UserInfo user = awaitTask(api->fetchUserInfo()).data;
    // There must be more than 100, so that something is left to withdraw after the transfer below.
    ASSERT_GT(user.commissionBalance, 100);
    EXPECT_TRUE(awaitTask(api->transferCommission(100)));
    // The former total is now 100 more than what is left, so the transfer is refused and must not
    // change either balance.
    EXPECT_FALSE(failureText(api->transferCommission(user.commissionBalance)).isEmpty());
    EXPECT_TRUE(awaitTask(api->submitWithdraw(QStringLiteral("me@pay.test"), QStringLiteral("PayPal"))));
    const UserInfo after = awaitTask(api->fetchUserInfo()).data;
    // The withdrawal takes all that remained. A commission of C becomes C - 100 by the transfer
    // and then 0, while the main balance gains just the 100.
    EXPECT_EQ(after.commissionBalance, 0);
    EXPECT_EQ(after.balance, user.balance + 100);
    EXPECT_TRUE(awaitTask(api->redeemGiftCard(QStringLiteral("DEMO-GIFT"))));
    EXPECT_FALSE(failureText(api->redeemGiftCard(QStringLiteral("DEMO-GIFT"))).isEmpty());
    // The code was used through the other gift card call, so both calls must share one record of
    // used codes.
    EXPECT_EQ(failureText(api->redeemXboardGiftCard(QStringLiteral("DEMO-GIFT"))),
              u"The gift card has already been used");
    // Three attempts with one code add 500 once.
    EXPECT_EQ(awaitTask(api->fetchUserInfo()).data.balance, after.balance + 500);

    // The site flags, the update check (the service's document offers nothing and ends the check) and the More
    // page's links, all on the service.
    const Json flags = awaitTask(api->fetchEmailWhitelistConfig());
    EXPECT_EQ(flags["is_email_verify"], 0);
    const std::optional<Json> update = awaitTask(api->checkAppUpdate());
    ASSERT_TRUE(update);
    EXPECT_EQ((*update)["version"], "0.0.0");
    // signIn() has already loaded the configuration, so currentConfig() holds a value here.
    const std::optional<MoreLinkConfig> more =
        awaitTask(api->fetchMoreLinkConfig(config->currentConfig()->moreLinksSource));
    ASSERT_TRUE(more && !more->linkGroups.isEmpty());
    for (const MoreLink& link : more->linkGroups.front().links) {
        EXPECT_TRUE(link.url.startsWith(demo.origin())) << link.url.toStdString();
    }
    // The public address, from the service too.
    panel::Request request(environment, config.get(), clock, demo.address().ipServices());
    // The token is never cancelled; the call only needs one to be passed.
    const Result<IpInfo> ip = awaitTask(request.checkIp(std::make_shared<panel::CancelToken>()));
    ASSERT_TRUE(ip.data);
    EXPECT_EQ(ip.data->ip, u"203.0.113.24");
    EXPECT_EQ(ip.data->countryCode, u"JP");
    EXPECT_TRUE(demo.address().updateSources().fallbackUpdateUrl.startsWith(demo.origin()));

    // A password change with a wrong old password is refused in words and changes nothing.
    EXPECT_EQ(failureText(api->changePassword(QStringLiteral("not-the-password"), QStringLiteral("another1"))),
              QStringLiteral("The old password is wrong"));
    // The service runs in this process, so its stored password can be read directly and not just
    // inferred from another login.
    EXPECT_EQ(demo.state().passwords.value(QString::fromLatin1(kDemoEmail)), QString::fromLatin1(kDemoPassword));
}

} // namespace
} // namespace korvel::demo
