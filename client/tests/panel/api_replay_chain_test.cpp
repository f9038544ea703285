/*
 * Exercises what happens to a panel request whose connection fails: replays after growing waits,
 * then a failover to another host, then a last replay through a fallback proxy. A test queues
 * broken replies, starts info() and moves the manual clock through the sleeps, and the arrival
 * times recorded by the servers show the schedule. The first tests check the policy functions
 * alone. The rest share ReplayChainTest, whose second panel plays the host a failover may find.
 */
#include "panel/api_fixture.h"

#include "panel/api_retry_policy.h"
#include "panel/panel_texts.h"

namespace korvel::panel::test {
namespace {

const QString kInfo = QStringLiteral("/user/info");

// The reply is cut after its headers: the connection failed mid-reply, a transient failure.
HttpReply cut()
{
    // The body on its own would be a valid reply, so it is the cut that makes the attempt fail.
    HttpReply reply = HttpReply::text("{\"data\":{}}");
    reply.cutAfterBodyBytes = 0;
    return reply;
}

// Arrival times on the manual clock, which let a test compare a whole replay schedule at once.
QList<qint64> times(const QList<HttpRequest>& requests)
{
    QList<qint64> out;
    for (const HttpRequest& r : requests) {
        out.append(r.receivedAtMs);
    }
    return out;
}

TEST(ApiRetryPolicyTest, WhoMayBeReplayed)
{
    struct Case {
        const char* method;
        QVariantMap extras;
        bool allowed;
    };
    // The method is compared without regard to case. A flag counts only as a real boolean: the
    // text "true" neither allows nor forbids a replay. kNoRetry wins over both a GET and
    // kAllowRetry.
    const Case cases[] = {
        {"GET", {}, true},
        {"head", {}, true},
        {"POST", {}, false},
        {"POST", {{kAllowRetry, true}}, true},
        {"POST", {{kAllowRetry, QStringLiteral("true")}}, false},
        {"GET", {{kNoRetry, true}}, false},
        {"POST", {{kNoRetry, true}, {kAllowRetry, true}}, false},
        {"GET", {{kNoRetry, QStringLiteral("true")}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(apiAllowsAutoReplay(c.extras, QString::fromUtf8(c.method)), c.allowed);
    }
}

TEST(ApiRetryPolicyTest, WhatIsTransient)
{
    const RequestOptions r;
    // Walking the whole enumeration means a kind added later is expected not to be transient until
    // it is named here.
    for (HttpFailureKind kind : enumValues<HttpFailureKind>()) {
        SCOPED_TRACE(enumName(kind).toStdString());
        const bool expected = kind == HttpFailureKind::connectionTimeout || kind == HttpFailureKind::sendTimeout
                              || kind == HttpFailureKind::receiveTimeout || kind == HttpFailureKind::connectionError;
        EXPECT_EQ(isTransientNetworkError(HttpFailure(kind, r)), expected);
    }
    // For the unknown kind the wrapped error decides: a socket failure is transient, a plain text
    // is not.
    EXPECT_TRUE(isTransientNetworkError(
        HttpFailure(HttpFailureKind::unknown, r, QStringLiteral("x"), SocketFailure{QStringLiteral("reset")})));
    EXPECT_FALSE(isTransientNetworkError(HttpFailure(HttpFailureKind::unknown, r, {}, QStringLiteral("text"))));
}

class ReplayChainTest : public ApiFixture {
protected:
    // The second panel shares the clock, so arrival times on both hosts can be compared.
    explicit ReplayChainTest(PanelKind kind = PanelKind::v2board) : ApiFixture(kind), other(kind, clock)
    {
        // Only the chain's own waits are on the clock here.
        HttpClientOptions& options = api.http().options();
        options.connectTimeoutMs = 0;
        options.sendTimeoutMs = 0;
        options.receiveTimeoutMs = 0;
        // The host name in the reply tells a test which server answered.
        other.handleApi(kInfo, [](const HttpRequest&) { return PanelServer::classicOk(Json{{"host", "other"}}); });
        // Records the base in force when the persister runs, so a test sees what would be stored
        // after a failover.
        api.setBaseUrlPersister([this]() -> QCoro::Task<> {
            persisted << currentApiBaseUrl().value_or(QString());
            co_return;
        });
    }

    // Moves the clock once the chain sleeps (its wait is then the only timer).
    void afterSleep(qint64 ms, int sleepers = 1)
    {
        // The clock may move only after the sleep has begun; a wait started later would count from
        // the advanced time and end too late. A failed assertion leaves this helper without moving
        // the clock, but the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return clock.pendingTimers() == sleepers; })) << "the chain does not sleep";
        clock.advance(ms);
    }

    // Every attempt of `requests` requests fails mid-reply: the first try and the three replays.
    void failEveryAttempt(const QString& path = kInfo, int requests = 1)
    {
        // For two requests this queues eight cuts, which the two chains use up between them.
        for (int i = 0; i < 4 * requests; ++i) {
            panel.enqueueApi(path, cut());
        }
    }

    // Lets the chain sleep through its three replays.
    void passTheReplays(int sleepers = 1)
    {
        // The waits add up, so a chain started at 0 replays at 1000, 3000 and 6000. With two
        // sleepers, both chains must be asleep before a step, which keeps them in line.
        afterSleep(1000, sleepers);
        afterSleep(2000, sleepers);
        afterSleep(3000, sleepers);
    }

    QCoro::Task<Json> info(RequestOptions r = request(kInfo))
    {
        // This is a plain function that returns the task, so its parameter is gone once it
        // returns; the lambda therefore keeps its own copy of the request. The empty first field
        // means that no login is needed.
        return api.runOperation<Json>({std::nullopt, QStringLiteral("Get info failed")}, {}, [this, r] {
            return api.classicRequest(r, {ClassicReplyRule::Variant::message, QStringLiteral("server error")});
        });
    }

    PanelServer other;
    QStringList persisted;
};

TEST_F(ReplayChainTest, ReplaysAfterOneTwoThreeSecondsThenFailsOver)
{
    failEveryAttempt();
    config.availableBase = other.apiBase();
    auto p = start(info());
    // Stops one millisecond short of the first replay, to show that it does not come early.
    afterSleep(999);
    EXPECT_TRUE(clock.hasTimerDueAt(1000)); // the replay still waits
    EXPECT_EQ(panel.apiRequests(kInfo).size(), 1);
    clock.advance(1);
    afterSleep(2000);
    afterSleep(3000);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value) << "failed";
    EXPECT_EQ((*p->value)["data"]["host"], "other");
    // Replays come at 0 + 1000, 1000 + 2000 and 3000 + 3000. The failover check takes no clock
    // time here, so the other host receives the request at 6000 as well.
    EXPECT_EQ(times(panel.apiRequests(kInfo)), (QList<qint64>{0, 1000, 3000, 6000}));
    EXPECT_EQ(times(other.apiRequests(kInfo)), (QList<qint64>{6000}));
    EXPECT_EQ(config.calls, (QStringList{QStringLiteral("reset"), QStringLiteral("check(true)")}));
    EXPECT_EQ(persisted, QStringList{other.apiBase()});
    // The client's base URL carries a closing slash that the stored base does not have.
    EXPECT_EQ(api.http().options().baseUrl, other.apiBase() + u'/');
    EXPECT_FALSE(api.isFailoverRunning());
}

TEST_F(ReplayChainTest, AnAnsweredReplayEndsTheChain)
{
    // The queued cut is used up by the first try; the replay then reaches the handler.
    panel.enqueueApi(kInfo, cut());
    panel.handleApi(kInfo, [](const HttpRequest&) { return PanelServer::classicOk(Json{{"host", "panel"}}); });
    auto p = start(info());
    afterSleep(1000);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value);
    EXPECT_EQ((*p->value)["data"]["host"], "panel");
    EXPECT_EQ(times(panel.apiRequests(kInfo)), (QList<qint64>{0, 1000}));
    // An answer during the replays leaves the remote configuration untouched, so no failover
    // began.
    EXPECT_TRUE(config.calls.isEmpty());
}

TEST_F(ReplayChainTest, OnlyReplayableRequestsAreReplayed)
{
    struct Case {
        const char* name;
        QString method;
        QVariantMap extras;
        bool replayed;
    };
    const Case cases[] = {
        {"login POST", QStringLiteral("POST"), {{kAllowRetry, true}}, true},
        {"order POST", QStringLiteral("POST"), {{kNoRetry, true}, {kAllowRetry, true}}, false},
        {"plain POST", QStringLiteral("POST"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel and the clock are shared by the cases, so old requests are dropped and counts
        // are compared instead of times.
        panel.clearRequests();
        panel.enqueueApi(kInfo, cut());
        // The panel would answer a second attempt, so a missing value shows that none was made.
        panel.handleApi(kInfo, [](const HttpRequest&) { return PanelServer::classicOk(Json{{"host", "panel"}}); });
        RequestOptions r = request(kInfo, c.method);
        r.extra = c.extras;
        auto p = start(info(r));
        if (c.replayed) {
            afterSleep(1000);
        }
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        EXPECT_EQ(p->value.has_value(), c.replayed);
        EXPECT_EQ(panel.apiRequests(kInfo).size(), c.replayed ? 2 : 1);
        // A leftover timer would mean that a chain is still asleep, and it would upset the sleeper
        // count of the next case.
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(ReplayChainTest, FailuresThatAreNotTransientAreNotReplayed)
{
    panel.enqueueApi(kInfo, HttpReply::json(Json::object(), 404));
    RequestOptions cancelled = request(kInfo);
    cancelled.cancelToken = std::make_shared<CancelToken>();
    // Cancelled before the task starts, so the queued 404 is left for info() alone.
    cancelled.cancelToken->cancel();
    EXPECT_EQ(failureText(info()), QStringLiteral("Get info failed: Bad response: HTTP 404"));
    EXPECT_EQ(failureText(info(cancelled)), QStringLiteral("Get info failed: The request was cancelled"));
    // Neither failure slept or touched the configuration: an answered request and a cancelled one
    // end without replay or failover.
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_TRUE(config.calls.isEmpty());
}

TEST_F(ReplayChainTest, AReplayAnsweredWithABadStatusFailsOverAtOnce)
{
    // By the clock, not by count: a request Qt sends again by itself after a cut meets the same answer.
    panel.handleApi(kInfo, [](const HttpRequest& r) {
        // The tries at 0 and 1000 are cut, while the second replay at 3000 gets the 404. That ends
        // the chain without the last wait of 3000 ms.
        return r.receivedAtMs < 3000 ? cut() : HttpReply::json(Json::object(), 404);
    });
    config.availableBase = other.apiBase();
    auto p = start(info());
    afterSleep(1000);
    afterSleep(2000);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value);
    EXPECT_EQ(times(other.apiRequests(kInfo)), (QList<qint64>{3000}));
}

TEST_F(ReplayChainTest, NoOtherHostAndNoFallbackProxyEndsInTheRejection)
{
    failEveryAttempt();
    config.availableBase = panel.apiBase(); // the check keeps the failing host
    auto p = start(info());
    passTheReplays();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<MessageError>().message(), QStringLiteral("Get info failed: Network request failed"));
    // The order of the steps: forget the known hosts, check again, then ask for a host after the
    // failing one. The proxy is tried only when these yield no new host.
    EXPECT_EQ(config.calls, (QStringList{QStringLiteral("reset"), QStringLiteral("check(true)"),
                                         QStringLiteral("next(") + panel.apiBase() + u')'}));
    // With a base in force, the probe address is built from it, so the proxy is tested against the
    // panel itself.
    EXPECT_EQ(fallbackProxy.probes,
              (QList<std::optional<QString>>{panel.apiBase() + QStringLiteral("/guest/comm/config")}));
    EXPECT_FALSE(api.isFailoverRunning());
}

TEST_F(ReplayChainTest, TheFallbackProxyCarriesTheLastReplay)
{
    standin::HttpServer proxy(clock);
    // Answers whatever path is asked for and reports whether the request came in proxy form.
    proxy.setFallback([](const HttpRequest& r) {
        return PanelServer::classicOk(Json{{"host", "via proxy"}, {"proxied", r.viaProxy}});
    });
    fallbackProxy.enableSucceeds = true;
    fallbackProxy.proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    failEveryAttempt();
    auto p = start(info()); // the availability check finds no host
    passTheReplays();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value) << "failed";
    EXPECT_EQ((*p->value)["data"]["proxied"], true);
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().first().path, panel.apiPath(kInfo)) << "the replay keeps the address it was sent to";
    // No host was found, so there was no base to build a probe address from.
    EXPECT_EQ(fallbackProxy.probes, (QList<std::optional<QString>>{std::nullopt}));
}

TEST_F(ReplayChainTest, AFailedFallbackReplayIsRejected)
{
    standin::HttpServer proxy(clock);
    proxy.setFallback([](const HttpRequest&) { return cut(); });
    fallbackProxy.enableSucceeds = true;
    fallbackProxy.proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    failEveryAttempt();
    auto p = start(info());
    passTheReplays();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<MessageError>().message(), QStringLiteral("Get info failed: Network request failed"));
    // The proxied replay is the end of the chain: its cut leads to no further wait and no second
    // try.
    EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(ReplayChainTest, ASecondFailoverGoesStraightToTheFallbackProxy)
{
    failEveryAttempt(kInfo, 2);
    config.availableBase = other.apiBase();
    // Keeps the first failover busy in its check from 6000 to 16000, so that the second chain
    // meets a failover already running.
    config.checkDelayMs = 10'000;
    auto first = start(info());
    auto second = start(info());
    passTheReplays(2);
    ASSERT_TRUE(waitUntil([&] { return first->done || second->done; }));
    // Which chain enters the failover first is left open, so the roles are taken from which one
    // has ended.
    auto& rejected = first->done ? first : second;
    auto& failingOver = first->done ? second : first;
    EXPECT_EQ(rejected->failure<MessageError>().message(), QStringLiteral("Get info failed: Network request failed"));
    // The rejected chain probed the proxy at once instead of waiting for the running check.
    EXPECT_EQ(fallbackProxy.probes.size(), 1);
    EXPECT_FALSE(failingOver->done);
    clock.advance(10'000);
    ASSERT_TRUE(waitUntil([&] { return failingOver->done; }));
    ASSERT_TRUE(failingOver->value);
    // One reset for two chains: the second did not start a check of its own.
    EXPECT_EQ(config.calls.count(QStringLiteral("reset")), 1);
}

TEST_F(ReplayChainTest, NewRequestsWaitForTheFailoversHost)
{
    failEveryAttempt();
    config.availableBase = other.apiBase();
    // The check runs from 6000 to 11000, which leaves a window for new requests to arrive.
    config.checkDelayMs = 5000;
    auto failing = start(info());
    passTheReplays();
    // The base URL is empty while the failover looks for a host, and this is the state in which
    // new requests have to wait.
    ASSERT_TRUE(waitUntil([&] { return api.isFailoverRunning() && api.http().options().baseUrl.isEmpty(); }));

    auto waiting = start(info());
    RequestOptions impatient = request(kInfo);
    // Set on this request alone; the client's own limit is zero, so the other request waits
    // without one.
    impatient.connectTimeoutMs = 1000;
    auto gaveUp = start(info(impatient));
    // Both wait for the host: the impatient one no longer than its connect limit.
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(clock.nowMs() + 1000); }));
    EXPECT_FALSE(waiting->done) << "no request fails for want of a base URL";
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return gaveUp->done; }));
    EXPECT_EQ(gaveUp->failure<MessageError>().message(),
              QStringLiteral("Get info failed: No API host was found in time"));
    EXPECT_FALSE(waiting->done);

    // Brings the clock to 11000, the end of the check: 1000 ms of its 5000 have already passed.
    clock.advance(4000);
    ASSERT_TRUE(waitUntil([&] { return waiting->done && failing->done; }));
    ASSERT_TRUE(waiting->value);
    EXPECT_EQ((*waiting->value)["data"]["host"], "other");
    ASSERT_TRUE(failing->value);
    // The replayed request and the waiting one; the impatient request ended before there was a
    // host to send it to.
    EXPECT_EQ(other.apiRequests(kInfo).size(), 2);
}

class TessivReplayChainTest : public ReplayChainTest {
protected:
    TessivReplayChainTest() : ReplayChainTest(PanelKind::tessiv) {}
};

TEST_F(TessivReplayChainTest, TheFallbackProxyIsProbedWithTheSiteConfiguration)
{
    const QString path = QStringLiteral("public/user/info");
    failEveryAttempt(path);
    config.availableBase = panel.apiBase();
    // Fetched without runOperation, so the HttpFailure arrives as it is and is not turned into a
    // MessageError.
    auto p = start(api.http().fetch(request(path)));
    passTheReplays();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    const HttpFailure f = p->failure<HttpFailure>();
    EXPECT_EQ(f.kind(), HttpFailureKind::unknown);
    EXPECT_EQ(f.error(), HttpErrorValue(QStringLiteral("Request failed, retried 3 times")));
    // The probe address starts from the panel's origin, not from the API base as it does for the
    // classic panel.
    EXPECT_EQ(fallbackProxy.probes,
              (QList<std::optional<QString>>{panel.origin() + QStringLiteral("/v1/common/site/config")}));
}

} // namespace
} // namespace korvel::panel::test
