/*
 * Checks the panel's HTTP client and its helpers, first as plain functions fed from tables, then
 * over real connections to servers that run inside the test. A network test sets up the server's
 * reply, starts a fetch as a coroutine and runs events until that task is done; it then reads
 * either the value or the HttpFailure it left. Requests recorded by the server show what was
 * really sent. Where time matters, client or server runs on a ManualClock, and the test must wait
 * until a request has got far enough before it moves that clock.
 */
#include "panel/http_client.h"
#include "panel/phase_timer.h"

#include "support/event_wait.h"
#include "http_server/http_server.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace korvel::panel {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::start;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using standin::HttpServer;

// Runs the task to its end and returns the HttpFailure it ended with. The wait is checked with
// EXPECT, since ASSERT can only be used in functions that return void; after a timeout the
// function therefore goes on to read the failure.
HttpFailure awaitFailure(QCoro::Task<HttpResponse> task)
{
    auto p = start(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return p->done; })) << "task did not end";
    return p->template failure<HttpFailure>();
}

// Sets the path alone, so each test changes only the options it is about. An absolute URL works
// here because joinUrl lets it replace the base.
RequestOptions get(const QString& url)
{
    RequestOptions r;
    r.path = url;
    return r;
}

TEST(JoinUrlTest, CollapsesDoubledSlashesOfThePathOnly)
{
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"https://p.example/api/v1/", "/user/order/fetch", "https://p.example/api/v1/user/order/fetch"},
        {"https://p.example/v1/", "public/order/list", "https://p.example/v1/public/order/list"},
        {"https://p.example/api/v1", "/guest/comm/config", "https://p.example/api/v1/guest/comm/config"},
        {"", "/user/info", "/user/info"},
        {"https://p.example/api/v1/", "https://other.example/x", "https://other.example/x"},
        {"https://p.example//a/", "//b?u=http://x//y", "https://p.example/a/b?u=http://x//y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(joinUrl(QString::fromUtf8(c.base), QString::fromUtf8(c.path)), QString::fromUtf8(c.expected));
    }
}

TEST(ProxyDirectiveTest, ReadsDirectAndProxyDirectives)
{
    EXPECT_EQ(proxyFromDirective(QStringLiteral("DIRECT")).type(), QNetworkProxy::NoProxy);
    const QNetworkProxy p = proxyFromDirective(QStringLiteral("PROXY localhost:7892"));
    EXPECT_EQ(p.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(p.hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(p.port(), 7892);
    EXPECT_EQ(proxyFromDirective(QStringLiteral("PROXY 127.0.0.1:8080; DIRECT")).port(), 8080);
    EXPECT_EQ(proxyFromDirective(QStringLiteral("PROXY nowhere")).type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(proxyFromDirective(QStringLiteral("PROXY host:99999")).type(), QNetworkProxy::NoProxy);
}

// A reply counts as cut only if its length can be read and its body should have matched it. Header
// names match in either case and blanks around the number are ignored, so " 11 " with 10 bytes is
// cut. HEAD and 304 replies may announce a length without sending a body. With gzip the length
// counts compressed bytes, so 3 inflated bytes against 11 prove nothing; "identity" changes
// nothing and is compared as usual.
TEST(ReplyCutShortTest, OnlyAnUncompressedBodyShorterThanItsLengthIsCut)
{
    struct Case {
        HttpHeaders headers;
        qsizetype body;
        int status;
        const char* method;
        bool cut;
    };
    const Case cases[] = {
        {{{"Content-Length", "11"}}, 0, 200, "GET", true},
        {{{"content-length", " 11 "}}, 10, 404, "POST", true},
        {{{"Content-Length", "11"}}, 11, 200, "GET", false},
        {{}, 0, 200, "GET", false}, // no length: the close ends the body
        {{{"Content-Length", "11"}}, 0, 200, "HEAD", false},
        {{{"Content-Length", "11"}}, 0, 304, "GET", false},
        {{{"Content-Length", "11"}, {"Content-Encoding", "gzip"}}, 3, 200, "GET", false},
        {{{"Content-Length", "11"}, {"Content-Encoding", "identity"}}, 3, 200, "GET", true},
        {{{"Content-Length", "eleven"}}, 0, 200, "GET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << ' ' << c.status << ' ' << c.body);
        EXPECT_EQ(replyCutShort(c.headers, c.body, c.status, c.method), c.cut);
    }
}

// Only the limit of the current phase runs, and each phase starts from zero. With a send limit of
// 2000, two waits of 1500 add up to 3000 but do not expire, because progress between them restarts
// the limit. In the last case data arrives without "connected" or "sent" before it; that alone
// moves the timer to the receive phase, where 2999 passes and, after a restart, 3000 expires.
TEST(PhaseTimerTest, EachPhaseHasItsOwnLimit)
{
    struct Step {
        const char* event; // "connected", "progress", "sent", "received", or "+<ms>"
    };
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        std::optional<HttpFailureKind> expected;
    };
    const std::vector<Case> cases = {
        {"connect limit", {"+999", "+1"}, HttpFailureKind::connectionTimeout},
        {"connected in time", {"+999", "connected", "+1"}, std::nullopt},
        {"send limit", {"connected", "+2000"}, HttpFailureKind::sendTimeout},
        {"send progress restarts", {"connected", "+1500", "progress", "+1500"}, std::nullopt},
        {"receive limit", {"connected", "sent", "+3000"}, HttpFailureKind::receiveTimeout},
        {"receive restarts", {"connected", "sent", "+2999", "received", "+2999"}, std::nullopt},
        {"data without sent", {"received", "+2999", "received", "+3000"}, HttpFailureKind::receiveTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The timer runs on this clock and its callback writes to expired, so both are declared
        // before the timer and outlive it.
        ManualClock clock;
        std::optional<HttpFailureKind> expired;
        // The limits are given in the order connect, send, receive, in milliseconds.
        PhaseTimer phases(clock, {1000, 2000, 3000}, [&](HttpFailureKind k) { expired = k; });
        phases.start();
        for (const char* s : c.steps) {
            const QString step = QString::fromUtf8(s);
            if (step.startsWith(u'+')) {
                // "+1500" moves the clock by 1500 ms; a limit that falls due on the way calls back
                // and sets expired.
                clock.advance(step.mid(1).toLongLong());
            } else if (step == u"connected") {
                phases.connected();
            } else if (step == u"progress") {
                phases.sendProgress();
            } else if (step == u"sent") {
                phases.sent();
            } else {
                // Each word not matched above lands here, so a new kind of step needs its own
                // branch.
                phases.received();
            }
        }
        EXPECT_EQ(expired, c.expected);
    }
}

// GoogleTest builds a new fixture for each test, so options, interceptors, queued replies and
// recorded requests do not carry over. The client is declared after the server and is therefore
// destroyed first.
class HttpClientTest : public ::testing::Test {
protected:
    HttpServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, SendsHeadersQueryAndJsonBodyAndReadsJson)
{
    // The handler sends back what reached it, so the checks below compare what went over the wire
    // and not what was put in the options.
    server.handle(QStringLiteral("/echo"), [](const HttpRequest& r) {
        return HttpReply::json(
            Json{{"method", r.method.toStdString()},
                 {"q", r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toStdString()},
                 {"body", r.json()}});
    });
    // The base ends in a slash and the path begins with one, so the request reaches "/echo" only
    // if the two are joined as JoinUrlTest expects.
    client.options().baseUrl = server.origin() + QStringLiteral("/");
    client.options().headers = {{"Accept", "application/json"}, {"X-Base", "1"}};
    RequestOptions r;
    // Given in lower case on purpose: the server must see "POST".
    r.method = QStringLiteral("post");
    r.path = QStringLiteral("/echo");
    // Plus, space and ampersand each have a meaning in a query. Left unescaped, the ampersand
    // would end the value after "a+b c".
    r.query = {{QStringLiteral("q"), QStringLiteral("a+b c&d")}};
    r.data = Json{{"n", 1}};
    r.headers.set("X-Own", "2");
    r.contentType = kJsonContentType;
    const HttpResponse response = awaitTask(client.fetch(r));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data["method"], "POST");
    EXPECT_EQ(response.data["q"], "a+b c&d");
    EXPECT_EQ(response.data["body"], (Json{{"n", 1}}));
    const HttpRequest& seen = server.requests().last();
    // Headers from the client's options and from the single request must both arrive, so the two
    // sets are merged.
    EXPECT_EQ(seen.header("X-Base"), "1");
    EXPECT_EQ(seen.header("X-Own"), "2");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
}

TEST_F(HttpClientTest, FormBodiesAreUrlEncoded)
{
    server.handle(QStringLiteral("/form"), [](const HttpRequest&) { return HttpReply::json(Json::object()); });
    RequestOptions r;
    r.method = QStringLiteral("POST");
    r.path = server.url(QStringLiteral("/form"));
    r.contentType = kFormContentType;
    // The values hold characters that separate or stand for others in a form body, so they must be
    // escaped to arrive whole. The number 5 has no type in a form and arrives as the text "5".
    r.data = Json{{"email", "a+b@example.com"}, {"password", "p w&d"}, {"n", 5}};
    awaitTask(client.fetch(r));
    const QUrlQuery form = server.requests().last().form();
    EXPECT_EQ(form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("a+b@example.com"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded), QStringLiteral("p w&d"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("n")), QStringLiteral("5"));
}

// The acceptance alone decides whether a status ends the fetch with a value or with a badResponse
// failure. The same 500 is a failure under belowServerError and an answer under any; 403 is below
// 500 and so passes belowServerError.
TEST_F(HttpClientTest, StatusAcceptanceDecidesWhatIsAnAnswer)
{
    struct Case {
        StatusAcceptance acceptance;
        int status;
        bool answer;
    };
    const Case cases[] = {
        {StatusAcceptance::success, 200, true},
        {StatusAcceptance::success, 204, true},
        {StatusAcceptance::success, 404, false},
        {StatusAcceptance::success, 401, false},
        {StatusAcceptance::success, 400, false},
        {StatusAcceptance::any, 400, true},
        {StatusAcceptance::belowServerError, 403, true},
        {StatusAcceptance::belowServerError, 500, false},
        {StatusAcceptance::any, 500, true},
        {StatusAcceptance::any, 401, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case queues one reply and takes one, so the cases can share a path.
        server.enqueue(QStringLiteral("/s"), HttpReply::json(Json{{"message", "m"}}, c.status));
        RequestOptions r = get(server.url(QStringLiteral("/s")));
        r.acceptance = c.acceptance;
        auto p = start(client.fetch(r));
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        if (c.answer) {
            ASSERT_TRUE(p->value);
            EXPECT_EQ(p->value->statusCode, c.status);
        } else {
            const HttpFailure f = p->failure<HttpFailure>();
            EXPECT_EQ(f.kind(), HttpFailureKind::badResponse);
            // A refused reply travels inside the failure with its body already parsed, so a caller
            // can still read the server's message.
            ASSERT_TRUE(f.response());
            EXPECT_EQ(f.response()->statusCode, c.status);
            EXPECT_EQ(f.response()->data["message"], "m");
        }
    }
}

// The queued replies are taken in order, one for each fetch. Text that does not parse as JSON
// becomes a string, while an empty body becomes null and not an empty string.
TEST_F(HttpClientTest, BodiesThatAreNotJsonStayText)
{
    server.enqueue(QStringLiteral("/t"), HttpReply::text("<html>oops</html>", 200, "text/html"));
    server.enqueue(QStringLiteral("/t"), HttpReply::text("", 200));
    EXPECT_EQ(awaitTask(client.fetch(get(server.url(QStringLiteral("/t"))))).data, "<html>oops</html>");
    EXPECT_TRUE(awaitTask(client.fetch(get(server.url(QStringLiteral("/t"))))).data.is_null());
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToTheLimitAndKeepTheTokenAtHome)
{
    HttpServer other;
    other.handle(QStringLiteral("/there"), [](const HttpRequest&) { return HttpReply::json(Json{{"ok", true}}); });
    // The second server listens on a port of its own, which makes this redirect lead to another
    // origin. The handler refers to a local server, so "/away" can be asked for only inside this
    // test.
    server.handle(QStringLiteral("/away"), [&](const HttpRequest&) {
        return HttpReply::text("", 302).header("Location", other.url(QStringLiteral("/there")).toUtf8());
    });
    server.handle(QStringLiteral("/loop"),
                  [](const HttpRequest&) { return HttpReply::text("", 307).header("Location", "/loop"); });
    server.handle(QStringLiteral("/see"),
                  [](const HttpRequest&) { return HttpReply::text("", 303).header("Location", "/seen"); });
    server.handle(QStringLiteral("/seen"), [](const HttpRequest& r) {
        return HttpReply::json(
            Json{{"method", r.method.toStdString()}, {"auth", r.header("Authorization").toStdString()}});
    });

    RequestOptions away = get(server.url(QStringLiteral("/away")));
    away.headers.set("Authorization", "secret-token");
    EXPECT_EQ(awaitTask(client.fetch(away)).data["ok"], true);
    ASSERT_EQ(other.requests().size(), 1);
    // The token was meant for the first server, so the redirect must not hand it to another
    // origin.
    EXPECT_FALSE(other.requests().first().hasHeader("Authorization"));

    // A 303 asks for the next request to be a GET, so the POST changes its method on the way to
    // "/seen". The origin stays the same, and so the token is kept.
    RequestOptions see = get(server.url(QStringLiteral("/see")));
    see.method = QStringLiteral("POST");
    see.data = Json{{"x", 1}};
    see.headers.set("Authorization", "secret-token");
    const HttpResponse seen = awaitTask(client.fetch(see));
    EXPECT_EQ(seen.data["method"], "GET");
    EXPECT_EQ(seen.data["auth"], "secret-token");

    RequestOptions loop = get(server.url(QStringLiteral("/loop")));
    loop.maxRedirects = 3;
    const HttpFailure f = awaitFailure(client.fetch(loop));
    EXPECT_EQ(f.kind(), HttpFailureKind::unknown);
    // The first request and three redirects make 4; the redirect answered to the fourth request
    // ends the fetch with a failure. This count has to be read before the next fetch, which asks
    // for the same path again.
    EXPECT_EQ(server.countTo(QStringLiteral("/loop")), 4);

    RequestOptions noFollow = get(server.url(QStringLiteral("/loop")));
    noFollow.followRedirects = false;
    // Without following, the 307 itself is the reply. It is no success status, so the acceptance
    // must be widened for it to count as an answer.
    noFollow.acceptance = StatusAcceptance::any;
    EXPECT_EQ(awaitTask(client.fetch(noFollow)).statusCode, 307);
}

// The limit is inclusive: 1000 bytes pass and 1001 are refused. Chunked and close-delimited
// replies announce no length, so the client can refuse them only by counting what arrives; at 200
// times the limit they send 200000 bytes.
TEST_F(HttpClientTest, ReplySizeIsCappedOnTheBytesThatArrive)
{
    using Framing = HttpReply::Framing;
    constexpr qint64 kLimit = 1000;
    client.options().maxResponseBytes = kLimit;
    struct Case {
        const char* name;
        qint64 size;
        Framing framing;
        std::optional<qint64> declared;
        bool refused;
    };
    const Case cases[] = {
        {"exactly the limit", kLimit, Framing::contentLength, std::nullopt, false},
        {"announced one more", kLimit + 1, Framing::contentLength, std::nullopt, true},
        {"chunked within", kLimit, Framing::chunked, std::nullopt, false},
        {"chunked beyond", 200 * kLimit, Framing::chunked, std::nullopt, true},
        {"close-delimited beyond", 200 * kLimit, Framing::closeDelimited, std::nullopt, true},
        {"announcement unreadable", 10, Framing::contentLength, std::nullopt, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpReply reply = HttpReply::text(QByteArray(c.size, 'x'));
        reply.framing = c.framing;
        reply.declaredLength = c.declared;
        // A path of its own: a request that Qt sends again by itself must not take a later case's reply.
        const QString path = QStringLiteral("/big/%1").arg(index++);
        server.enqueue(path, reply);
        RequestOptions r = get(server.url(path));
        // Asks for the body as bytes, so its size can be compared with the size that was sent.
        r.responseType = ResponseType::bytes;
        auto p = start(client.fetch(r));
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        if (c.refused) {
            const HttpFailure f = p->failure<HttpFailure>();
            EXPECT_EQ(f.kind(), HttpFailureKind::unknown);
            EXPECT_EQ(f.error(), HttpErrorValue(QStringLiteral("Response data too large, may cause memory overflow")));
            // The text about the size is carried as the error value; the failure has no message of
            // its own and, since the body was given up, no response either.
            EXPECT_TRUE(f.ownMessage().isEmpty());
            EXPECT_FALSE(f.response());
        } else {
            ASSERT_TRUE(p->value);
            EXPECT_EQ(p->value->body.size(), c.size);
        }
    }
}

// The body in gzip framing.
QByteArray gzip(const QByteArray& data)
{
    // compressBound gives the worst case for zlib's own wrapper. The gzip header and trailer are
    // longer, and the extra 32 bytes make room for them, so a single call to deflate can finish.
    QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size()))) + 32, '\0');
    z_stream z{};
    // Adding 16 to the window bits (15 + 16 = 31) makes zlib write a gzip header and trailer in
    // place of its own.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    // zlib declares its input pointer without const but does not write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // avail_out holds the room left over, so the difference is the number of bytes written.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The cap has to apply to what the body grows to, not to what is sent. The high-ratio case is 4
// MiB of one letter, which travels as a few kilobytes, far below the limit of 65536 bytes.
TEST_F(HttpClientTest, ACompressedReplyIsCappedOnItsInflatedSize)
{
    constexpr qint64 kLimit = 64 * 1024;
    client.options().maxResponseBytes = kLimit;
    // Text that compresses only a little, so that Qt's own ratio check does not decide.
    QByteArray varied;
    // Makes letters that look random but are the same on each run. The 32-bit product wraps round,
    // and the upper half of x is used because the low bits of such a generator repeat quickly. The
    // first x is 1103527590; shifted by 16 that is 16838, and 16838 % 26 = 16 gives 'q'. Letters
    // drawn evenly from 26 carry about 4.7 bits each, so gzip cannot shrink them much below 60
    // percent.
    for (quint32 x = 1; varied.size() < 2 * kLimit;) {
        x = x * 1103515245u + 12345u;
        varied += char('a' + (x >> 16) % 26);
    }
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<qsizetype> inflated; // none: refused
        bool damaged = false;
    };
    const Case cases[] = {
        {"within the limit", gzip(varied.left(kLimit)), kLimit},
        {"past the limit at a low ratio", gzip(varied), std::nullopt},
        {"past the limit at a high ratio", gzip(QByteArray(64 * kLimit, 'x')), std::nullopt},
        {"not gzip at all", QByteArray::fromHex("1f8b08000000000000ff") + "not deflate", std::nullopt, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/gz/%1").arg(index++);
        server.enqueue(path, HttpReply::text(c.body).header("Content-Encoding", "gzip"));
        RequestOptions r = get(server.url(path));
        r.responseType = ResponseType::bytes;
        auto p = start(client.fetch(r));
        ASSERT_TRUE(waitUntil([&] { return p->done; }));
        if (c.inflated) {
            ASSERT_TRUE(p->value) << "failed";
            EXPECT_EQ(p->value->body.size(), *c.inflated);
            continue;
        }
        // The streamed text is evaluated only if the assertion fails, which is when p->value is
        // set and can be read.
        ASSERT_FALSE(p->value) << "answered with " << p->value->body.size() << " bytes";
        const HttpFailure f = p->failure<HttpFailure>();
        EXPECT_EQ(f.kind(), HttpFailureKind::unknown);
        EXPECT_FALSE(f.response());
        if (!c.damaged) { // Qt 6.4 reports a damaged body as it reports one refused
            EXPECT_EQ(f.error(), HttpErrorValue(QStringLiteral("Response data too large, may cause memory overflow")));
        }
    }
}

// The kind alone does not tell whether the network was at fault: a body that breaks off and a URL
// without a host both give unknown. isSocketFailure tells them apart, being true for the first and
// false for the second, which never had a server to reach.
TEST_F(HttpClientTest, ConnectionFailuresCarryTheirKind)
{
    const standin::RefusingPort nobody;
    const HttpFailure refused = awaitFailure(client.fetch(get(nobody.origin() + QStringLiteral("/x"))));
    EXPECT_EQ(refused.kind(), HttpFailureKind::connectionError);
    EXPECT_TRUE(refused.isSocketFailure());

    // A handler drops each request to this path, so one that Qt sends again by itself is dropped
    // too.
    server.handle(QStringLiteral("/drop"), [](const HttpRequest&) { return HttpReply::dropped(); });
    const HttpFailure dropped = awaitFailure(client.fetch(get(server.url(QStringLiteral("/drop")))));
    EXPECT_EQ(dropped.kind(), HttpFailureKind::connectionError);
    EXPECT_TRUE(dropped.isSocketFailure());

    HttpReply cut = HttpReply::text(QByteArray(5000, 'x'));
    // The body stops after 100 of its 5000 bytes, when the reply has already begun; that is why
    // the kind differs from the two failures above.
    cut.cutAfterBodyBytes = 100;
    server.enqueue(QStringLiteral("/cut"), cut);
    const HttpFailure cutOff = awaitFailure(client.fetch(get(server.url(QStringLiteral("/cut")))));
    EXPECT_EQ(cutOff.kind(), HttpFailureKind::unknown);
    EXPECT_TRUE(cutOff.isSocketFailure());

    // This test sets no base URL, so the path stays relative and names no host.
    const HttpFailure noHost = awaitFailure(client.fetch(get(QStringLiteral("/relative/only"))));
    EXPECT_EQ(noHost.kind(), HttpFailureKind::unknown);
    EXPECT_FALSE(noHost.isSocketFailure());
}

// Client and server share one manual clock, so this test builds its own pair instead of using the
// fixture. Connections still run on real events: the test waits for those with waitUntil and moves
// the clock only in between.
TEST(HttpClientClockTest, ReceiveLimitRunsOnTheClientsClock)
{
    ManualClock clock;
    HttpServer server(clock);
    HttpClient client(clock);
    client.options().receiveTimeoutMs = 1000;
    // Short connect and send limits: the wait for the reply must count as receiving only.
    client.options().connectTimeoutMs = 100;
    client.options().sendTimeoutMs = 100;
    // Replies are taken in order: the first comes after 5000 ms, past the limit of 1000, and the
    // second after 900 ms, within it.
    server.enqueue(QStringLiteral("/slow"), HttpReply::json(Json{{"late", true}}).delayed(5000));
    server.enqueue(QStringLiteral("/slow"), HttpReply::json(Json{{"late", false}}).delayed(900));

    // The server has a request a little before the client sees it sent and trades its connect limit for the
    // receive limit; running the clock earlier would end the connect limit instead.
    const auto receiveLimitRuns = [&] { return clock.hasTimerDueAt(clock.nowMs() + 1000); };
    auto slow = start(client.fetch(get(server.url(QStringLiteral("/slow")))));
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/slow")) == 1 && receiveLimitRuns(); }));
    clock.advance(999);
    // The due time is absolute: the clock began at 0 and now stands at 999, so the limit still has
    // one millisecond to run.
    EXPECT_TRUE(clock.hasTimerDueAt(1000));
    EXPECT_FALSE(slow->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return slow->done; }));
    EXPECT_EQ(slow->failure<HttpFailure>().kind(), HttpFailureKind::receiveTimeout);

    auto inTime = start(client.fetch(get(server.url(QStringLiteral("/slow")))));
    ASSERT_TRUE(waitUntil([&] { return server.countTo(QStringLiteral("/slow")) == 2 && receiveLimitRuns(); }));
    // The clock stood at 1000 when this request went out. The reply is due at 1900 and the limit
    // at 2000, so the reply wins.
    clock.advance(900);
    ASSERT_TRUE(waitUntil([&] { return inTime->done; }));
    ASSERT_TRUE(inTime->value);
    EXPECT_EQ(inTime->value->data["late"], false);
}

TEST_F(HttpClientTest, CancelTokenAbortsTheRequest)
{
    // This clock is never moved, so the delayed reply never comes and only the token can end the
    // request.
    ManualClock clock;
    HttpServer slowServer(clock);
    slowServer.enqueue(QStringLiteral("/wait"), HttpReply::json(Json::object()).delayed(1000));
    RequestOptions r = get(slowServer.url(QStringLiteral("/wait")));
    r.cancelToken = std::make_shared<CancelToken>();
    auto p = start(client.fetch(r));
    // Waiting until the server has the request makes sure that the cancel meets one under way.
    ASSERT_TRUE(waitUntil([&] { return slowServer.countTo(QStringLiteral("/wait")) == 1; }));
    r.cancelToken->cancel();
    ASSERT_TRUE(waitUntil([&] { return p->done; }));
    EXPECT_EQ(p->failure<HttpFailure>().kind(), HttpFailureKind::cancel);

    // The options still hold the same token, which stays cancelled, so a new fetch with it fails
    // as well.
    const HttpFailure early = awaitFailure(client.fetch(r));
    EXPECT_EQ(early.kind(), HttpFailureKind::cancel);
}

TEST_F(HttpClientTest, ProxyLookupIsAskedPerRequest)
{
    HttpServer proxy;
    proxy.setFallback([](const HttpRequest& r) { return HttpReply::json(Json{{"proxied", r.viaProxy}}); });
    server.handle(QStringLiteral("/p"), [](const HttpRequest& r) {
        return HttpReply::json(Json{{"proxied", r.viaProxy}});
    });
    // The lookup reads this variable by reference, so changing the text changes the answer for the
    // next request without setting a new lookup.
    QString directive = QStringLiteral("DIRECT");
    QList<QUrl> asked;
    client.setProxyLookup([&](const QUrl& url) {
        asked.append(url);
        return directive;
    });
    EXPECT_EQ(awaitTask(client.fetch(get(server.url(QStringLiteral("/p"))))).data["proxied"], false);
    directive = QStringLiteral("PROXY 127.0.0.1:%1").arg(proxy.port());
    EXPECT_EQ(awaitTask(client.fetch(get(server.url(QStringLiteral("/p"))))).data["proxied"], true);
    // The second server plays the proxy and answers by itself instead of passing the request on.
    // It must have seen only the second fetch.
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests().first().path, QStringLiteral("/p"));
    // The lookup may be asked more than once for a fetch, so only the lower bound is checked.
    EXPECT_GE(asked.size(), 2);
}

// Records what it sees; can fail replies and resolve failures.
class RecordingInterceptor : public HttpInterceptor {
public:
    // One entry for each call, in order, so a test can also show that a call was not made.
    QStringList log;
    bool failReplies = false;
    // Empty lets the failure go on to the caller; a response here takes its place.
    std::optional<HttpResponse> resolveWith;

    QCoro::Task<> onRequest(RequestOptions& request) override
    {
        log << QStringLiteral("request ") + request.path;
        // The request is passed by reference, so the header set here goes out with it.
        request.headers.set("X-Intercepted", "yes");
        co_return;
    }
    QCoro::Task<> onResponse(HttpResponse& response) override
    {
        // Logged before the throw, so a reply that is then failed still shows in the log.
        log << QStringLiteral("response %1").arg(response.statusCode);
        if (failReplies) {
            throw HttpFailure(HttpFailureKind::unknown, response.request, QStringLiteral("refused"));
        }
        co_return;
    }
    QCoro::Task<std::optional<HttpResponse>> onError(const HttpFailure& failure) override
    {
        log << QStringLiteral("error ") + enumName(failure.kind());
        co_return resolveWith;
    }
};

TEST_F(HttpClientTest, InterceptorsSeeRequestsRepliesAndFailures)
{
    // The client is given a pointer, so the interceptor must live as long as the fetches that use
    // it.
    RecordingInterceptor interceptor;
    client.addInterceptor(&interceptor);
    server.handle(QStringLiteral("/ok"), [](const HttpRequest& r) {
        return HttpReply::json(Json{{"seen", r.header("X-Intercepted").toStdString()}});
    });
    server.handle(QStringLiteral("/bad"), [](const HttpRequest&) { return HttpReply::json(Json::object(), 404); });
    client.options().baseUrl = server.origin();

    EXPECT_EQ(awaitTask(client.fetch(get(QStringLiteral("/ok")))).data["seen"], "yes");
    EXPECT_EQ(awaitFailure(client.fetch(get(QStringLiteral("/bad")))).kind(), HttpFailureKind::badResponse);
    // The 404 is refused under the default acceptance, so it goes to onError and never to
    // onResponse.
    EXPECT_EQ(interceptor.log, (QStringList{QStringLiteral("request /ok"), QStringLiteral("response 200"),
                                            QStringLiteral("request /bad"), QStringLiteral("error badResponse")}));

    interceptor.log.clear();
    HttpResponse resolved;
    // No handler here sends 299, so that status can only come from the interceptor.
    resolved.statusCode = 299;
    interceptor.resolveWith = resolved;
    EXPECT_EQ(awaitTask(client.fetch(get(QStringLiteral("/bad")))).statusCode, 299);
    EXPECT_EQ(awaitFailure(client.replay(get(QStringLiteral("/bad")))).kind(), HttpFailureKind::badResponse);
    // The log was cleared before the fetch and the replay, both of which met the 404. The fetch
    // adds one entry and the replay none.
    EXPECT_EQ(interceptor.log.count(QStringLiteral("error badResponse")), 1) << "a replay skips the error interceptors";

    interceptor.log.clear();
    interceptor.failReplies = true;
    EXPECT_EQ(awaitFailure(client.fetch(get(QStringLiteral("/ok")))).ownMessage(), QStringLiteral("refused"));
    // A failure thrown by onResponse goes straight to the caller. resolveWith is still set, so had
    // onError been asked, the fetch would have ended with 299 instead of failing.
    EXPECT_FALSE(interceptor.log.contains(QStringLiteral("error unknown")));
}

} // namespace
} // namespace korvel::panel
