/*
 * Checks how downloads are routed, limited, retried and cancelled, from the proxy and certificate
 * decisions up to the race between the IP lookups. In RequestTest the server and Request run on
 * one ManualClock, so a delayed reply or a time limit comes due when the test advances the clock,
 * while waitUntil lets the real socket work catch up. The time-limit tests therefore keep one
 * order: queue the reply, start the task, wait until the request has arrived and its timer is
 * armed, then advance. The tests change the shared environment between calls to show that its
 * settings are read at the moment of use.
 */
#include "panel/request.h"

#include "panel/api_fixture.h"
#include "panel/http_traffic.h"
#include "panel/panel_error.h"
#include "panel/quillon_http_overrides.h"

#include <zlib.h>

namespace korvel::panel::test {
namespace {

using standin::HttpServer;
using standin::StandInEnvironment;
using standin::TlsIdentity;

class OverridesTest : public ::testing::Test {
protected:
    StandInEnvironment environment;
};

TEST_F(OverridesTest, ProxyChoice)
{
    struct Case {
        const char* url;
        bool started;
        bool suspended;
        const char* expected;
    };
    const Case cases[] = {
        {"https://cdn.example/a/logo.PNG", true, false, "DIRECT"},
        {"https://cdn.example/a/logo.png?v=2", true, false, "DIRECT"},
        {"https://cdn.example/a/logo.svg#top", true, false, "DIRECT"},
        {"https://cdn.example/a/logo.png.html", true, false, "PROXY localhost:7893"},
        {"http://127.0.0.1:9090/x", true, false, "DIRECT"},
        {"http://localhost:9090/x", true, false, "PROXY localhost:7893"},
        {"https://sub.example/x", true, false, "PROXY localhost:7893"},
        {"https://sub.example/x", false, false, "DIRECT"},
        {"https://sub.example/x", true, true, "DIRECT"},
    };
    // Must equal the port written into the expected strings of the table.
    environment.port = 7893;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        environment.started = c.started;
        environment.suspended = c.suspended;
        EXPECT_EQ(QuillonHttpOverrides::handleFindProxy(environment, QUrl(QString::fromUtf8(c.url))),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(OverridesTest, CertificateFailuresAreToleratedForLoopbackAndSubscriptionsOnly)
{
    struct Case {
        const char* host;
        bool insecureMayApply;
        bool allowInsecure;
        bool accepted;
    };
    const Case cases[] = {
        {"127.0.0.1", false, false, true},     {"localhost", false, false, true},   {"::1", false, false, true},
        {"panel.example", false, true, false}, {"sub.example", true, false, false}, {"sub.example", true, true, true},
        {"127.0.0.2", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        environment.allowInsecure = c.allowInsecure;
        EXPECT_EQ(
            QuillonHttpOverrides::handleBadCertificate(environment, QString::fromUtf8(c.host), c.insecureMayApply),
            c.accepted);
    }
}

TEST_F(OverridesTest, TheInsecureSettingReachesOnlyTheSubscriptionClient)
{
    // With the setting on for the whole environment, a difference between the clients below can
    // come only from the rule each one was given.
    environment.allowInsecure = true;
    standin::StandInConfigService config;
    standin::StandInFallbackProxy fallbackProxy;
    Request request(environment, &config);
    ApiService api(config, fallbackProxy, environment);
    const QString host = QStringLiteral("sub.example");
    EXPECT_TRUE(request.subscriptionClient().certificateRule()(host));
    EXPECT_FALSE(request.defaultClient().certificateRule()(host));
    EXPECT_FALSE(request.coreClient().certificateRule()(host));
    EXPECT_FALSE(api.http().certificateRule()(host));
    EXPECT_TRUE(api.http().certificateRule()(QStringLiteral("localhost")));
    // The clients are not rebuilt after this change, so the last check proves that the rule reads
    // the setting at each call and does not keep the value from construction.
    environment.allowInsecure = false;
    EXPECT_FALSE(request.subscriptionClient().certificateRule()(host));
}

TEST(CertificateRuleTest, AClientAcceptsAFailedCertificateOnlyWhenItsRuleSays)
{
    HttpServer tls(TlsIdentity::selfSigned());
    tls.handle(QStringLiteral("/x"), [](const HttpRequest&) { return HttpReply::json(Json{{"ok", true}}); });
    HttpClient client;
    RequestOptions r;
    r.path = tls.url(QStringLiteral("/x"));

    // No rule has been set yet, and a client without one refuses the self-signed certificate.
    auto refused = start(client.fetch(r));
    ASSERT_TRUE(waitUntil([&] { return refused->done; }));
    EXPECT_EQ(refused->failure<HttpFailure>().kind(), HttpFailureKind::badCertificate);

    // The rule notes every host it is asked about. The final comparison thus shows that it was
    // asked once, and with the bare host, without scheme or port. The same client is used again,
    // so the earlier refusal does not stick.
    QStringList asked;
    client.setCertificateRule([&](const QString& host) {
        asked << host;
        return true;
    });
    auto accepted = start(client.fetch(r));
    ASSERT_TRUE(waitUntil([&] { return accepted->done; }));
    ASSERT_TRUE(accepted->value) << "failed";
    EXPECT_EQ(accepted->value->data["ok"], true);
    EXPECT_EQ(asked, QStringList{QStringLiteral("127.0.0.1")});
}

// A gzip body of `inflated` zero bytes that stays small on the wire: one deflated MiB of zeros, flushed so that it
// stands alone, repeated.
QByteArray gzipOfZeros(qint64 inflated)
{
    constexpr qint64 kPiece = 1024 * 1024;
    const QByteArray zeros(kPiece, '\0');
    QByteArray piece(kPiece, '\0');
    z_stream z{};
    // Negative window bits make zlib write raw deflate data. A header and a checksum for each
    // piece would break the stream, because the pieces are joined under one gzip header and
    // trailer.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    // A full flush ends the piece on a byte boundary and forgets the earlier input, so copies can
    // follow one another. Z_FINISH would mark the first copy as the final block, and a reader
    // would stop after 1 MiB.
    deflate(&z, Z_FULL_FLUSH);
    // avail_out now holds the unused part of the buffer, so the difference is the compressed
    // length.
    piece.resize(piece.size() - z.avail_out);
    deflateEnd(&z);

    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), kPiece);
    uLong crc = crc32(0, nullptr, 0);
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    QByteArray out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
    // Adds whole pieces, so `inflated` has to be a multiple of kPiece for the length in the
    // trailer to match the body; 2 GiB takes 2048 rounds. crc32_combine derives the checksum of
    // the joined data from the two parts, which spares hashing 2 GiB of zeros.
    for (qint64 done = 0; done < inflated; done += kPiece) {
        out += piece;
        crc = crc32_combine(crc, pieceCrc, kPiece);
    }
    out += QByteArray("\x03\x00", 2); // the final block, empty
    // The gzip trailer is the checksum and then the inflated length modulo 2^32, both with the low
    // byte first. For 2 GiB, 0x80000000, the last four bytes are 00 00 00 80.
    for (const quint32 word : {quint32(crc), quint32(inflated)}) {
        for (int shift = 0; shift < 32; shift += 8) {
            out += char((word >> shift) & 0xff);
        }
    }
    return out;
}

class RequestTest : public OverridesTest {
protected:
    // The order of the member declarations matters here: clock must exist before the server,
    // config and request that take it, and ipServices() already calls server.url() while request
    // is being built.
    RequestTest() : server(clock), config(clock), request(environment, &config, clock, ipServices())
    {
        RemoteConfig remote;
        remote.subscriptionUserAgent = QStringLiteral("ServiceAgent");
        config.config = remote;
    }

    QList<IpService> ipServices()
    {
        // Each address is paired with a different reader, so a reply queued for a path must use
        // that reader's keys, such as "country_code" for /ip1 and "cc" for /ip2.
        return {{server.url(QStringLiteral("/ip1")), &IpInfo::fromIpWhoIsJson},
                {server.url(QStringLiteral("/ip2")), &IpInfo::fromMyIpJson},
                {server.url(QStringLiteral("/ip3")), &IpInfo::fromIpAPIJson}};
    }

    ManualClock clock;
    HttpServer server;
    standin::StandInConfigService config;
    Request request;
};

TEST_F(RequestTest, SubscriptionDownloadsGoDirectlyWithTheSubscriptionAgent)
{
    environment.started = true; // the core client would go through the proxy now
    environment.extraTag = QStringLiteral("tag/1");
    server.enqueue(
        QStringLiteral("/sub"),
        HttpReply::text("proxies: []", 200, "text/yaml").header("subscription-userinfo", "upload=1; download=2"));
    auto p = start(request.getFileResponseForUrl(server.url(QStringLiteral("/sub"))));
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value) << "failed";
    EXPECT_EQ(p->value->body, "proxies: []");
    EXPECT_EQ(p->value->headers.value("subscription-userinfo"), "upload=1; download=2");
    const HttpRequest& seen = server.requests().last();
    EXPECT_FALSE(seen.viaProxy);
    EXPECT_EQ(QString::fromUtf8(seen.header("User-Agent")), request.subscriptionUserAgent());
    EXPECT_TRUE(request.subscriptionUserAgent().startsWith(QStringLiteral("ServiceAgent")));
    EXPECT_TRUE(request.subscriptionUserAgent().contains(QStringLiteral("tag/1")));
}

TEST_F(RequestTest, SubscriptionDownloadRetriesOnceAfterATimeOut)
{
    // The server has a request a little before the client sees it sent and arms the reply's limit.
    const auto replyLimitRuns = [&] {
        return clock.hasTimerDueAt(clock.nowMs() + Request::kSubscriptionReceiveTimeoutMs);
    };
    // The delay only has to lie beyond the receive limit, so that the limit ends the first attempt
    // before its reply comes.
    server.enqueue(QStringLiteral("/sub"), HttpReply::text("late").delayed(60'000));
    server.enqueue(QStringLiteral("/sub"), HttpReply::text("second"));
    auto p = start(request.getFileResponseForUrl(server.url(QStringLiteral("/sub"))));
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/sub")) == 1 && replyLimitRuns(); }));
    clock.advance(Request::kSubscriptionReceiveTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value) << "failed";
    EXPECT_EQ(p->value->body, "second");

    server.enqueue(QStringLiteral("/sub"), HttpReply::text("late").delayed(60'000));
    server.enqueue(QStringLiteral("/sub"), HttpReply::text("late").delayed(60'000));
    auto twice = start(request.getFileResponseForUrl(server.url(QStringLiteral("/sub"))));
    // The counts go on from the first download, which used two requests: 3 is the first attempt of
    // this one and 4 its retry.
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/sub")) == 3 && replyLimitRuns(); }));
    clock.advance(Request::kSubscriptionReceiveTimeoutMs);
    // After the advance the predicate looks for a timer one full limit from the new time, so the
    // timer of the first attempt cannot satisfy it. Advancing before the retry has armed its own
    // limit would leave that limit pending and the test waiting.
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/sub")) == 4 && replyLimitRuns(); }));
    clock.advance(Request::kSubscriptionReceiveTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return twice->done; }));
    EXPECT_EQ(twice->failure<HttpFailure>().kind(), HttpFailureKind::receiveTimeout)
        << "the client's failure, not a text";
    EXPECT_EQ(server.countTo(QStringLiteral("/sub")), 4) << "no third attempt";
}

TEST_F(RequestTest, SubscriptionDownloadFailuresBecomeTexts)
{
    // This reply breaks off after 10 of its 100 body bytes, so the transfer fails although the
    // status was fine. It gets another text than the 404 does, and the 404 is not asked for again:
    // the retry is for time-outs.
    HttpReply cut = HttpReply::text(QByteArray(100, 'x'));
    cut.cutAfterBodyBytes = 10;
    server.enqueue(QStringLiteral("/missing"), HttpReply::text("no", 404));
    server.enqueue(QStringLiteral("/cut"), cut);
    auto missing = start(request.getFileResponseForUrl(server.url(QStringLiteral("/missing"))));
    auto broken = start(request.getFileResponseForUrl(server.url(QStringLiteral("/cut"))));
    ASSERT_TRUE(waitUntil([&] { return missing->done && broken->done; }));
    EXPECT_EQ(missing->failure<MessageError>().message(),
              QStringLiteral("Network exception, please check your connection and try again"));
    EXPECT_EQ(broken->failure<MessageError>().message(),
              QStringLiteral("Unknown network error, please check your connection and try again"));
    EXPECT_EQ(server.countTo(QStringLiteral("/missing")), 1);
}

TEST_F(RequestTest, ASubscriptionLargerThanTheBuildAllowsIsRefusedAndItsTransferCancelled)
{
    struct Case {
        const char* name;
        HttpReply reply;
    };
    // Announces 2 GiB but carries a body of 11 bytes, so the refusal has to come from the
    // announced length and not from the bytes received.
    HttpReply announced = HttpReply::text("proxies: []");
    announced.declaredLength = qint64(2) * 1024 * 1024 * 1024;
    const QByteArray bomb = gzipOfZeros(qint64(2) * 1024 * 1024 * 1024);
    ASSERT_LT(bomb.size(), 4 * 1024 * 1024) << "not small on the wire";
    const Case cases[] = {
        {"a reply that never ends", HttpReply::stream(QByteArray(64 * 1024, 'x'))},
        {"a reply that announces 2 GiB", announced},
        {"a small gzip body that inflates to 2 GiB", HttpReply::text(bomb).header("Content-Encoding", "gzip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the three cases; without this the count of one request per case
        // would add up.
        server.clearRequests();
        server.enqueue(QStringLiteral("/sub"), c.reply);
        auto p = start(request.getFileResponseForUrl(server.url(QStringLiteral("/sub"))));
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        EXPECT_EQ(p->failure<MessageError>().message(),
                  QStringLiteral("Response data too large, may cause memory overflow"));
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; })) << "the transfer goes on";
        EXPECT_EQ(server.countTo(QStringLiteral("/sub")), 1) << "not asked again";
        EXPECT_EQ(clock.nowMs(), 0) << "refused at once, not at a limit";
    }
}

TEST_F(RequestTest, ASubscriptionThatTricklesEndsAtTheDownloadsDeadline)
{
    // A piece arrives before every receive limit runs out, so only the whole download's deadline can end it.
    const qint64 period = Request::kSubscriptionReceiveTimeoutMs / 2;
    const auto limitArmedNow = [&] {
        return clock.hasTimerDueAt(clock.nowMs() + Request::kSubscriptionReceiveTimeoutMs);
    };
    server.enqueue(QStringLiteral("/sub"), HttpReply::stream("proxies: []\n", period));
    auto p = start(request.getFileResponseForUrl(server.url(QStringLiteral("/sub"))));
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/sub")) == 1 && limitArmedNow(); }));
    // Stops while one more period would reach the deadline, so the download is still running after
    // the loop and the remaining advance lands exactly on the deadline.
    while (clock.nowMs() + period < Request::kSubscriptionDownloadLimitMs) {
        clock.advance(period);
        ASSERT_TRUE(waitUntil(limitArmedNow)) << "the piece of " << clock.nowMs() << " ms arrived";
    }
    EXPECT_FALSE(p->done);
    clock.advance(Request::kSubscriptionDownloadLimitMs - clock.nowMs());
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<HttpFailure>().kind(), HttpFailureKind::receiveTimeout);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; })) << "the transfer goes on";
    // The failure has the same kind as a time-out that is retried, yet past the deadline for the
    // whole download no new attempt starts.
    EXPECT_EQ(server.countTo(QStringLiteral("/sub")), 1) << "no second attempt after the deadline";
}

TEST_F(RequestTest, TextThroughTheCoreClientCarriesTheCoreAgentOfTheMoment)
{
    // The handler echoes the agent it was sent, so the body tells which one the client used.
    // Changing coreUa between two calls on the same client proves that it is read for each
    // request.
    server.handle(QStringLiteral("/rules.txt"),
                  [](const HttpRequest& r) { return HttpReply::text("agent " + r.header("User-Agent")); });
    EXPECT_EQ(awaitTask(request.getTextResponseForUrl(server.url(QStringLiteral("/rules.txt")))).data,
              "agent clash-verge/v1.2.3");
    environment.coreUa = QStringLiteral("changed/2");
    EXPECT_EQ(awaitTask(request.getTextResponseForUrl(server.url(QStringLiteral("/rules.txt")))).data,
              "agent changed/2");
    // The queued reply is served ahead of the standing handler. The caller gets the HttpFailure
    // itself here, not a text as with subscription downloads.
    server.enqueue(QStringLiteral("/rules.txt"), HttpReply::text("", 500));
    auto failed = start(request.getTextResponseForUrl(server.url(QStringLiteral("/rules.txt"))));
    ASSERT_TRUE(waitUntil([&] { return failed->done; }));
    EXPECT_EQ(failed->failure<HttpFailure>().kind(), HttpFailureKind::badResponse);
}

TEST_F(RequestTest, CheckIpTakesTheFirstAnswerAndCancelsTheRest)
{
    server.enqueue(QStringLiteral("/ip1"),
                   HttpReply::json(Json{{"ip", "1.1.1.1"}, {"country_code", "AU"}}).delayed(5000));
    server.enqueue(QStringLiteral("/ip2"), HttpReply::json(Json{{"ip", "2.2.2.2"}, {"cc", "DE"}}).delayed(200));
    server.enqueue(QStringLiteral("/ip3"), HttpReply::json(Json{{"query", "3.3.3.3"}}).delayed(5000));
    auto token = std::make_shared<CancelToken>();
    // Has to watch the client before the lookups start, or it would miss some of the three endings
    // counted below.
    HttpTraffic traffic(request.defaultClient());
    auto p = start(request.checkIp(token));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
    // Releases the reply of /ip2 alone, since the other two are due at 5000 ms.
    clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value && p->value->data);
    EXPECT_EQ(p->value->data->ip, QStringLiteral("2.2.2.2"));
    EXPECT_EQ(p->value->data->countryCode, QStringLiteral("DE"));
    // The caller's own token is what stops the slower lookups, so it is used up even after a
    // success and a new check needs a new token.
    EXPECT_TRUE(token->isCancelled());
    // The two slow lookups end as cancelled, without their replies.
    EXPECT_TRUE(waitUntil([&] { return traffic.ended() == 3; }));
    EXPECT_EQ(traffic.failed, 2);
}

TEST_F(RequestTest, CheckIpSucceedsWithoutDataOnlyWhenEveryLookupFailed)
{
    // Three different ways to fail: an error status, a body the reader rejects because "ip" is a
    // number, and a reply that comes after the lookup limit.
    server.enqueue(QStringLiteral("/ip1"), HttpReply::json(Json::object(), 500));
    server.enqueue(QStringLiteral("/ip2"), HttpReply::json(Json{{"ip", 7}})); // the reader refuses it
    server.enqueue(QStringLiteral("/ip3"), HttpReply::json(Json::object()).delayed(60'000));
    HttpTraffic traffic(request.defaultClient());
    auto p = start(request.checkIp(std::make_shared<CancelToken>()));
    // The first two lookups have ended; the third still waits for its reply.
    ASSERT_TRUE(waitUntil([&] { return traffic.ended() == 2 && server.requests().size() == 3; }));
    // Two failures do not settle the check while a third lookup may still answer.
    EXPECT_FALSE(p->done);
    clock.advance(Request::kIpLookupLimitMs);
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value);
    EXPECT_EQ(p->value->type, ResultType::success);
    EXPECT_FALSE(p->value->data);
}

TEST_F(RequestTest, CheckIpReportsACancelledLookup)
{
    for (const char* path : {"/ip1", "/ip2", "/ip3"}) {
        server.enqueue(QString::fromUtf8(path), HttpReply::json(Json::object()).delayed(5000));
    }
    auto token = std::make_shared<CancelToken>();
    auto p = start(request.checkIp(token));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
    // A cancel from outside ends as an error result with the text "cancelled", which keeps it
    // apart from three failed lookups, reported as success without data. The task itself does not
    // throw.
    token->cancel();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    ASSERT_TRUE(p->value);
    EXPECT_EQ(p->value->type, ResultType::error);
    EXPECT_EQ(p->value->message, QStringLiteral("cancelled"));
}

TEST(RequestDefaultsTest, TheBuildSettingNamesSevenServicesOfFourShapes)
{
    const QList<IpService> services = Request::defaultIpServices();
    // The number belongs to the build setting and has to change with it. The loop guards against
    // an entry without a reader; the prefix "http" covers https too.
    ASSERT_EQ(services.size(), 7);
    for (const IpService& s : services) {
        SCOPED_TRACE(s.url.toStdString());
        EXPECT_TRUE(s.url.startsWith(QStringLiteral("http")));
        EXPECT_NE(s.reader, nullptr);
    }
}

} // namespace
} // namespace korvel::panel::test
