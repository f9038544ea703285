// The helper's HTTP server over real loopback connections, with the stand-in core as a real process.
#include "common/failure.h"
#include "common/paths.h"
#include "core/sha256.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <random>

namespace korvel::helper {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string pingTarget() { return "/ping?coreSha256=" + standinDigest(); }

// Json::parse throws on a body that is not JSON, which includes the empty body of a missing reply,
// and that fails the calling test. A JSON object without a code yields an empty string, which then
// fails the comparison.
std::string codeOf(const HttpReply& reply) { return Json::parse(reply.body).value("code", ""); }

// The steps build on one another: /start launches a real process, /logs is read while it runs, and
// /stop has to end that same process. The protocol header is expected on /ping replies, the 400
// included, and must be absent from /start and /logs.
TEST(HelperServer, ServesTheFourRoutesWithTheirHeaders)
{
    ServerHarness server;
    const auto port = server.port();

    const HttpReply ping = request(port, "GET", pingTarget());
    ASSERT_TRUE(ping.received);
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.body, pathText(currentExecutablePath()));
    EXPECT_EQ(ping.header("x-quillon-helper-protocol"), "6");
    EXPECT_EQ(ping.header("content-type"), "text/plain; charset=utf-8");

    const HttpReply badPing = request(port, "GET", "/ping");
    EXPECT_EQ(badPing.status, 400);
    EXPECT_EQ(badPing.header("x-quillon-helper-protocol"), "6");

    const std::string session = newSessionId();
    // The pipe for this session is opened before /start is sent and stays in scope to the end of
    // the test, so the core has its address to connect to from launch until stop.
    CorePipeServer pipe(pipeAddress(session));
    const HttpReply start = request(port, "POST", "/start", startBody(session));
    EXPECT_EQ(start.status, 200) << start.body;
    EXPECT_EQ(start.header("content-type"), "application/json");
    EXPECT_FALSE(start.header("x-quillon-helper-protocol"));
    // A reply without a pid gives 0 here instead of an exception. The number is checked twice, as
    // alive after /start and as gone after /stop.
    const auto pid = Json::parse(start.body).value("pid", 0u);
    EXPECT_TRUE(processAlive(pid));

    const HttpReply logs = request(port, "GET", "/logs");
    EXPECT_EQ(logs.status, 200);
    EXPECT_EQ(logs.header("cache-control"), "no-store");
    EXPECT_EQ(logs.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(logs.header("x-quillon-helper-protocol"));

    const HttpReply stop = request(port, "POST", "/stop", stopBody(session));
    EXPECT_EQ(stop.status, 200);
    // The comparison is byte for byte. It works because Json is the ordered variant, which dumps
    // keys in the order they are written here, sessionId before stopped; the default nlohmann type
    // would sort them.
    EXPECT_EQ(stop.body, Json({{"sessionId", session}, {"stopped", true}}).dump());
    EXPECT_FALSE(processAlive(pid));

    // A known path with the wrong method and an unknown path are told apart: GET on /start falls
    // through to the general 500 answer, while a path that has no route gets 404.
    const HttpReply wrongMethod = request(port, "GET", "/start");
    EXPECT_EQ(wrongMethod.status, 500);
    EXPECT_EQ(wrongMethod.body, R"({"code":"internalError","message":"unhandled Helper request rejection"})");
    EXPECT_EQ(request(port, "GET", "/nothing").status, 404);
}

TEST(HelperServer, ForeignHostOrAnyOriginIsRefusedBeforeAnyRoute)
{
    ServerHarness server;
    const auto port = server.port();
    const std::string session = newSessionId();
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string body = startBody(session);
    const Case cases[] = {
        {"rebound host name", "GET " + pingTarget() + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port)
                                  + "\r\nConnection: close\r\n\r\n"},
        {"localhost", "GET " + pingTarget() + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port)
                          + "\r\nConnection: close\r\n\r\n"},
        {"no Host", "GET " + pingTarget() + " HTTP/1.0\r\n\r\n"},
        {"two Hosts", "GET " + pingTarget() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                          + "\r\nHost: evil.example\r\nConnection: close\r\n\r\n"},
        {"Origin on start", requestText(port, "POST", "/start", body, "Origin: https://evil.example\r\n")},
        {"null Origin", requestText(port, "POST", "/start", body, "Origin: null\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(port);
        connection.send(c.text);
        const HttpReply reply = connection.read();
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(codeOf(reply), "forbidden");
        // Even the /ping cases lack the protocol header here, although a /ping rejected by its
        // route with 400 carries it. That difference shows the refusal came before the route was
        // chosen.
        EXPECT_FALSE(reply.header("x-quillon-helper-protocol"));
    }
    // Nothing was started.
    EXPECT_EQ(Json::parse(request(port, "POST", "/stop", stopBody(session)).body)["reason"], "notRunning");
}

// The expected client is set to another executable in the test's own directory, so the test
// process itself counts as a foreign program, though it runs under the served account.
TEST(HelperServer, OnlyTheInstalledClientMayStartStopAndReadLogs)
{
    ServerOptions options;
    options.client = currentExecutablePath().parent_path() / kClientExecutableName;
    ServerHarness server(options);
    const auto port = server.port();
    const std::string session = newSessionId();
    // The bad cases show the order of the checks. A body that is not JSON would otherwise give 400
    // and GET on /start would give 500, yet both give 403, so the caller is judged before the body
    // is parsed or the method is looked at.
    for (const auto& [method, target, body] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"POST", "/start", startBody(session)},
                                                                        {"POST", "/start", "not even JSON"},
                                                                        {"POST", "/stop", stopBody(session)},
                                                                        {"GET", "/logs", ""},
                                                                        {"GET", "/start", ""}}) {
        SCOPED_TRACE(method + " " + target);
        const HttpReply reply = request(port, method, target, body);
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body,
                  R"({"code":"forbidden","message":"only the installed Korvel client may call this endpoint"})");
    }
    // /ping is open to any program of the served account; the client check does not apply to it.
    EXPECT_EQ(request(port, "GET", pingTarget()).status, 200);
    // The log is read through the harness because /logs would refuse this caller. It is still
    // empty after the refused starts.
    EXPECT_EQ(server.logs(), "");
}

TEST(HelperServer, OnlyTheServedAccountIsAnsweredWhateverItsCallerRuns)
{
    // The book is filled while the server runs, long after lookup() was handed over, so the lookup
    // works on this very object. Declaring it before the server means it is destroyed after it.
    CallerBook book;
    ServerOptions options;
    options.servedAccount = "1000";
    options.callerAccount = book.lookup();
    options.limits.refusalDelay = 0ms;
    ServerHarness server(options); // the test runs the installed client
    const auto port = server.port();
    const std::string session = newSessionId();
    CorePipeServer pipe(pipeAddress(session));
    const std::string refused =
        R"({"code":"forbidden","message":"the helper serves only the user it was installed for"})";
    struct Case {
        // An empty optional stands for a caller whose account could not be found. Such a caller is
        // refused in the same words as one known to be somebody else.
        std::optional<std::string> account;
        std::string method;
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {"1001", "GET", pingTarget(), ""},
        {"1001", "POST", "/start", startBody(session)},
        {"1001", "POST", "/stop", stopBody(session)},
        {"1001", "GET", "/logs", ""},
        {"0", "GET", "/logs", ""},
        {std::nullopt, "GET", pingTarget(), ""},
        {std::nullopt, "POST", "/start", startBody(session)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account.value_or("unknown") + " " + c.method + " " + c.target);
        HttpConnection connection(port);
        // The connection must exist before it can be named, and it must be named before it sends,
        // or the server could ask for the account of this caller while the book knows nothing of
        // it.
        book.name(connection, c.account);
        // The final true asks for the connection to be kept alive. The close expected below is
        // therefore the server's decision and not something the request asked for.
        connection.send(requestText(port, c.method, c.target, c.body, {}, true));
        const HttpReply reply = connection.read();
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body, refused);
        // Every /ping reply carries the protocol, so the client sees a current helper that is not its own.
        EXPECT_EQ(reply.header("x-quillon-helper-protocol").has_value(), c.target == pingTarget());
        EXPECT_TRUE(connection.closedWithin(5s));
    }
    // The served account gets two requests answered on one connection. The stop finds notRunning,
    // which shows that neither of the refused starts above launched a core.
    HttpConnection served(port);
    book.name(served, "1000");
    served.send(requestText(port, "GET", "/logs", {}, {}, true));
    EXPECT_EQ(served.read().status, 200);
    served.send(requestText(port, "POST", "/stop", stopBody(session), {}, true));
    EXPECT_EQ(Json::parse(served.read().body)["reason"], "notRunning");
}

#ifndef _WIN32

// The core runs as the served account and its mixed port carries any local program's connections: through it,
// another account reaches the helper as the core.
TEST(HelperServer, WhatTheManagedCoreRelaysIsRefusedAfterTheHoldStrangersGet)
{
    ServerOptions options;
    options.limits.refusalDelay = 200ms;
    ServerHarness server(options);
    const auto port = server.port();
    const std::string helper = "127.0.0.1:" + std::to_string(port);
    unsigned short mixedPort = 0;
    {
        // Port 0 lets the system pick a free port. The inner block ends before the core is
        // started, which closes the probe and leaves the port free for the core to listen on.
        boost::asio::io_context io;
        const boost::asio::ip::tcp::acceptor probe(
            io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
        mixedPort = probe.local_endpoint().port();
    }
    // The environment has to be set before /start, because the core is launched from there and
    // takes its settings from the environment at that time.
    const ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", Json{{"mixedPort", mixedPort}}.dump());
    const std::string session = newSessionId();
    CorePipeServer pipe(pipeAddress(session), {R"({"id": "1", "method": "startListener", "arguments": null})"});
    ASSERT_EQ(request(port, "POST", "/start", startBody(session)).status, 200);
    std::unique_ptr<HttpConnection> relay;
    // The core opens its port some time after /start has been answered. Until then the
    // HttpConnection constructor throws, which is turned into false so that the attempt is
    // repeated.
    ASSERT_TRUE(eventually([&] {
        try {
            relay = std::make_unique<HttpConnection>(mixedPort);
            return true;
        } catch (const std::exception&) {
            return false; // not listening yet
        }
    }));
    // CONNECT asks the core's proxy port for a plain tunnel to the helper. After the 200 the bytes
    // sent on this connection reach the helper from a socket owned by the core, not by the test.
    relay->send("CONNECT " + helper + " HTTP/1.1\r\nHost: " + helper + "\r\n\r\n");
    // The 13 characters are the protocol, a space, the status and the space after it, so the
    // wording of the reason phrase does not matter.
    ASSERT_EQ(relay->readHead().substr(0, 13), "HTTP/1.1 200 ");

    // The clock starts before the request is sent, so the measured time includes the whole hold
    // and cannot come out shorter than the 200 ms if the helper keeps to it.
    const auto begin = std::chrono::steady_clock::now();
    relay->send(requestText(port, "GET", pingTarget(), {}, {}, true));
    const HttpReply reply = relay->read();
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, R"({"code":"forbidden","message":"the helper serves only the user it was installed for"})");
    EXPECT_GE(std::chrono::steady_clock::now() - begin, options.limits.refusalDelay);
    EXPECT_TRUE(relay->closedWithin(5s));
    // The client itself, of the same account, is still served.
    EXPECT_EQ(request(port, "GET", pingTarget()).status, 200);
    EXPECT_EQ(Json::parse(request(port, "POST", "/stop", stopBody(session)).body)["stopped"], true);
}

#endif

// A missing served account closes the helper to everybody, the test's own account and /ping
// included. It must not be read as "no restriction".
TEST(HelperServer, WithNoAccountRecordedNobodyIsServed)
{
    ServerOptions options;
    options.servedAccount = std::nullopt;
    options.limits.refusalDelay = 0ms;
    ServerHarness server(options);
    const auto port = server.port();
    EXPECT_EQ(request(port, "GET", pingTarget()).status, 403);
    EXPECT_EQ(request(port, "GET", "/logs").status, 403);
}

TEST(HelperServer, APortHeldByAnotherProgramIsNamedInTheBindFailure)
{
    boost::asio::io_context io;
    // Opening the acceptor with an endpoint binds and listens at once, and port 0 makes the system
    // choose. The listener stays open for the whole test, so the harness is given a port that is
    // really taken.
    const boost::asio::ip::tcp::acceptor squatter(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
    ServerOptions options;
    options.port = squatter.local_endpoint().port();
    try {
        // The bind failure comes out of the harness constructor. The line after it is reached when
        // the bind went through, and is then a test failure in itself.
        ServerHarness server(options);
        ADD_FAILURE() << "bound port " << server.port() << " over another program's listener";
    } catch (const PortTakenError& error) {
        EXPECT_EQ(std::string(error.what()), "bind helper server: port " + std::to_string(options.port)
                                                 + " on 127.0.0.1 is held by another program");
        // The message names the port for the user, and the cause keeps the system's own text for
        // "address in use" separately.
        EXPECT_EQ(error.cause(), systemErrorText(static_cast<std::uint32_t>(boost::asio::error::address_in_use)));
    }
}

TEST(HelperServer, MalformedRequestsGetClearAnswersAndNeverStopTheService)
{
    // Parsing is under test here, not finding the account of a caller that has half closed.
    ServerOptions options;
    options.callerAccount = ownAccountForEveryCaller();
    ServerHarness server(options);
    const auto port = server.port();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string bigBody(100 * 1024, ' ');
    std::string chunkedBig = "POST /start HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n";
    // The size of a chunk is written in hexadecimal: 1000 is 4096 bytes. Twenty chunks make 81920
    // bytes, above the limit of 65536. No Content-Length announces this, so the server has to
    // notice it while the body is coming in.
    for (int i = 0; i < 20; ++i)
        chunkedBig += "1000\r\n" + std::string(4096, ' ') + "\r\n";
    chunkedBig += "0\r\n\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool halfClose;
        int status; // 0: the connection closes without a reply
    };
    // The binary case passes its length of 8 explicitly, since the bytes contain zeros and a plain
    // C string would end at the first of them. The half-closed body announces 50 bytes and
    // delivers 6, so the request can never be completed and no reply is due; a whole request
    // before the half-close still gets its answer.
    const Case cases[] = {
        {"garbage", "HELLO THERE\r\n\r\n", false, 400},
        {"binary garbage", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00", 8) + "\r\n\r\n", false, 400},
        {"header line without a colon", "GET /logs HTTP/1.1\r\n" + host + "Broken header\r\n\r\n", false, 400},
        {"length that is no number", "POST /stop HTTP/1.1\r\n" + host + "Content-Length: ten\r\n\r\n", false, 400},
        {"broken chunk size", "POST /stop HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         400},
        {"headers above 64 KiB",
         "GET /logs HTTP/1.1\r\n" + host + "X-Fill: " + std::string(70 * 1024, 'a') + "\r\n\r\n", false, 431},
        {"body above 64 KiB", requestText(port, "POST", "/start", bigBody), false, 413},
        {"chunked body above 64 KiB", chunkedBig, false, 413},
        {"half-closed after a whole request", requestText(port, "GET", pingTarget()), true, 200},
        {"half-closed in the headers", "GET /logs HTTP/1.1\r\nHost: 127", true, 0},
        {"half-closed in the body", "POST /stop HTTP/1.1\r\n" + host + "Content-Length: 50\r\n\r\n{\"sess", true, 0},
        {"half-closed without a byte", "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(port);
        connection.send(c.text);
        if (c.halfClose)
            connection.halfClose();
        // Cases without a reply are finished once the connection has closed; reading a status from
        // them would have nothing to read.
        if (c.status == 0) {
            EXPECT_TRUE(connection.closedWithin(5s));
            continue;
        }
        const HttpReply reply = connection.read();
        ASSERT_TRUE(reply.received);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        // Several of these requests are HTTP/1.1 without a Connection header, which means
        // keep-alive. After a parse error the server cannot tell where the next request would
        // begin, so it has to close by itself.
        if (c.status >= 400) {
            EXPECT_TRUE(connection.closedWithin(5s));
        }
    }
    const HttpReply after = request(port, "GET", pingTarget());
    EXPECT_EQ(after.status, 200);
}

TEST(HelperServer, OversizedRepliesNameTheLimit)
{
    ServerHarness server;
    const auto port = server.port();
    // The two sizes lie on either side of the limit of 65536 bytes. 65 KiB is 66560 bytes and
    // gives 413; 63 KiB is 64512 bytes, passes the size check and then gets 400, because blanks
    // are not a start request.
    const HttpReply body = request(port, "POST", "/start", std::string(65 * 1024, ' '));
    EXPECT_EQ(body.status, 413);
    EXPECT_EQ(body.body, R"({"code":"requestTooLarge","message":"request body is larger than 64 KiB"})");
    EXPECT_EQ(request(port, "POST", "/start", std::string(63 * 1024, ' ')).status, 400);
}

// Two different limits are at work: the request timeout ends a connection that has begun a request
// and not finished it, and the idle timeout ends one that has sent nothing. Waiting up to 5 s for
// a limit of 200 ms leaves room for a loaded machine.
TEST(HelperServer, SlowAndIdleConnectionsAreClosedAtTheirDeadlines)
{
    ServerOptions options;
    options.limits.requestTimeout = 200ms;
    options.limits.idleTimeout = 200ms;
    ServerHarness server(options);
    const auto port = server.port();

    HttpConnection slow(port);
    slow.send("GET /logs HTTP/1.1\r\nHo");
    HttpConnection idle(port);
    // Others are served meanwhile.
    EXPECT_EQ(request(port, "GET", pingTarget()).status, 200);
    EXPECT_TRUE(slow.closedWithin(5s));
    EXPECT_TRUE(idle.closedWithin(5s));
}

TEST(HelperServer, AConnectionFloodClosesTheLongestWaitingAndPingStillAnswers)
{
    constexpr int kFlood = 1000;
    // The system's table of connections can take long to read with a thousand of them open.
    ServerOptions options;
    options.callerAccount = ownAccountForEveryCaller();
    // Accepted as they come, though they send nothing: the order they were made in is the order they wait in.
    options.limits.silentConnectionDelay = 0s;
    ServerHarness server(options);
    const auto port = server.port();
    // The default limit is read from ServerLimits because the options above leave it as it is. It
    // must stay below kFlood: the subtractions below are unsigned and would wrap around to a huge
    // index otherwise.
    const std::size_t limit = ServerLimits{}.connectionLimit;
    std::vector<std::unique_ptr<HttpConnection>> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(std::make_unique<HttpConnection>(port));

    const auto begin = std::chrono::steady_clock::now();
    const HttpReply ping = request(port, "GET", pingTarget());
    EXPECT_EQ(ping.status, 200);
    // Answered long before the idle timeout (60 s), when a silent flood's connection would go on its own: it took
    // the place of the longest waiting one.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    // The oldest were closed to make room, long before their idle limit; the newest are still served.
    for (std::size_t i = 0; i < kFlood - limit; i += 97) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(flood[i]->closedWithin(5s));
    }
    // Just the newest half of the limit is checked. The ping above took a place as well, so the
    // connections right at the boundary may have gone; with a limit of 100 this would look at 950
    // to 999.
    for (std::size_t i = kFlood - limit / 2; i < kFlood; ++i) {
        flood[i]->send(requestText(port, "GET", pingTarget(), {}, {}, true));
        EXPECT_EQ(flood[i]->read().status, 200) << i;
    }
}

// The flood is four times the connection limit and comes from another account. The served account
// must keep the connection it already had and also be able to open a new one.
TEST(HelperServer, AnotherAccountsFloodNeitherClosesNorHoldsUpTheServedAccountsConnections)
{
    constexpr std::size_t kLimit = 4;
    CallerBook book;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> checks{0};
    ServerOptions options;
    options.servedAccount = "1000";
    options.callerAccount = book.lookup();
    options.limits.connectionLimit = kLimit;
    options.limits.refusalDelay = 0ms;
    options.limits.refusedConnectionLimit = kLimit;
    // Checks that never end while the flood lasts: a connection in one is busy.
    options.callerCheck = [&](const LoopbackConnection&) {
        ++checks;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return true;
    };
    ServerHarness server(options);
    const auto port = server.port();
    const std::string ping = requestText(port, "GET", pingTarget(), {}, {}, true);

    HttpConnection kept(port);
    book.name(kept, "1000");
    kept.send(ping);
    ASSERT_EQ(kept.read().status, 200);

    std::vector<std::unique_ptr<HttpConnection>> flood;
    for (std::size_t i = 0; i < 4 * kLimit; ++i) {
        flood.push_back(std::make_unique<HttpConnection>(port));
        book.name(*flood.back(), "1001");
        flood.back()->send(requestText(port, "GET", "/logs", {}, {}, true));
    }
    // The number of 403 replies is not fixed: a stranger beyond the budget for refused connections
    // may be closed without a reply. At least one has to be refused in words.
    int refused = 0;
    for (auto& connection : flood)
        refused += connection->read().status == 403;
    EXPECT_GT(refused, 0);

    kept.send(ping);
    EXPECT_EQ(kept.read().status, 200);
    HttpConnection fresh(port);
    book.name(fresh, "1000");
    fresh.send(ping);
    EXPECT_EQ(fresh.read().status, 200);
    // The flood asked for /logs, which needs the client check, and still no check was begun.
    // Strangers are turned away on their account alone, so they cannot tie up the threads that run
    // the checks.
    EXPECT_EQ(checks, 0);
    {
        // The flag is changed under the mutex, so a waiting thread cannot test it, miss the change
        // and go to sleep after the notification has passed.
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// A caller whose account is not known at first is asked about again once it has sent something; for a flood of
// strangers those second looks pile up, and the served user's first look must not wait behind them.
TEST(HelperServer, SecondLooksAtUnknownCallersDoNotHoldUpTheServedUser)
{
    constexpr int kUnknown = 4; // more than the threads that find accounts
    CallerBook book;
    const CallerAccount named = book.lookup();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int secondLooks = 0;
    // Counts the looks for each caller port. This map, secondLooks and release are shared between
    // the test and the server's threads and are touched under the mutex.
    std::map<unsigned short, int> asked;
    ServerOptions options;
    options.servedAccount = "1000";
    options.limits.refusalDelay = 0ms;
    options.callerAccount = [&](const LoopbackConnection& connection) -> std::optional<std::string> {
        // A named account is returned before the mutex is taken, so the lookup of the served user
        // cannot be slowed by this function itself. If it is late, it was queued behind the second
        // looks in the server.
        auto account = named(connection);
        if (account)
            return account;
        std::unique_lock lock(mutex);
        // The first question about a port raises its count from 0 to 1 and is answered at once
        // with "not known". The second raises it to 2, is counted in secondLooks and then blocks
        // until the release.
        if (++asked[connection.callerPort] == 1)
            return std::nullopt;
        ++secondLooks;
        released.wait(lock, [&] { return release; }); // a slow look: the system's table read under load
        return std::nullopt;
    };
    ServerHarness server(options);
    const auto port = server.port();

    std::vector<std::unique_ptr<HttpConnection>> unknown;
    for (int i = 0; i < kUnknown; ++i) {
        unknown.push_back(std::make_unique<HttpConnection>(port));
        book.name(*unknown.back(), std::nullopt);
        unknown.back()->send(requestText(port, "GET", "/logs", {}, {}, true));
    }
    // One blocked second look is enough to go on. Waiting for all four could hang, because fewer
    // threads than that may be finding accounts.
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(mutex);
        return secondLooks > 0;
    }));

    HttpConnection served(port);
    book.name(served, "1000");
    const auto begin = std::chrono::steady_clock::now();
    served.send(requestText(port, "GET", pingTarget(), {}, {}, true));
    EXPECT_EQ(served.read(5s).status, 200);
    // Answered long before the idle timeout (60 s), when a silent flood's connection would go on its own: it took
    // the place of the longest waiting one.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // After the release the second look also ends without an account, so these callers get the
    // ordinary refusal and not an endless wait.
    for (auto& connection : unknown)
        EXPECT_EQ(connection->read().status, 403);
}

TEST(HelperServer, AnotherAccountIsHeldBeforeItsRefusalAndBeyondItsBudgetClosedAtOnce)
{
    constexpr std::size_t kHeld = 3;
    CallerBook book;
    ServerOptions options;
    options.servedAccount = "1000";
    options.callerAccount = book.lookup();
    // With a hold this long no refusal can be sent during the test. A connection that ends must
    // have been closed for another reason: the budget or the shutdown.
    options.limits.refusalDelay = 24h; // until the server stops
    options.limits.refusedConnectionLimit = kHeld;
    ServerHarness server(options);
    const auto port = server.port();
    const std::string ping = requestText(port, "GET", pingTarget(), {}, {}, true);
    // Sends a ping as account 1001 and hands back the connection without reading from it, since a
    // held one would have nothing to read yet.
    const auto foreignPing = [&] {
        auto connection = std::make_unique<HttpConnection>(port);
        book.name(*connection, "1001");
        connection->send(ping);
        return connection;
    };

    std::vector<std::unique_ptr<HttpConnection>> held;
    for (std::size_t i = 0; i < kHeld; ++i)
        held.push_back(foreignPing());
    HttpConnection served(port);
    book.name(served, "1000");
    served.send(ping);
    EXPECT_EQ(served.read().status, 200);
    // A looping caller of that account gets nothing more.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Three strangers are already held, which is the whole budget, so the next one is closed
        // without a reply and not queued. The served account is asked before and after to show
        // that it has no part in that budget.
        const auto extra = foreignPing();
        EXPECT_FALSE(extra->read().received);
    }
    served.send(ping);
    EXPECT_EQ(served.read().status, 200);

    // Shutting down must not wait out the 24 hours. The held connections are dropped without
    // receiving their 403.
    server.shutdown();
    for (auto& connection : held)
        EXPECT_FALSE(connection->read().received);
}

// The caller keeps sending requests that are refused, so the connection is never quiet for the 300
// ms of the idle timeout. It still has to be closed, which means that a refused request does not
// start the idle time afresh.
TEST(HelperServer, RefusedRequestsDoNotKeepAConnectionOpen)
{
    ServerOptions options;
    options.client = currentExecutablePath().parent_path() / kClientExecutableName;
    options.limits.idleTimeout = 300ms;
    ServerHarness server(options);
    const auto port = server.port();
    HttpConnection connection(port);
    const auto begin = std::chrono::steady_clock::now();
    bool closed = false;
    // The 10 s bound ends the loop when the server never closes; closed is then still false and
    // the last expectation fails. A missing reply is what marks the close.
    while (!closed && std::chrono::steady_clock::now() - begin < 10s) {
        connection.send(requestText(port, "GET", "/logs", {}, {}, true));
        const HttpReply reply = connection.read();
        closed = !reply.received;
        if (!closed) {
            EXPECT_EQ(reply.status, 403);
        }
    }
    EXPECT_TRUE(closed);
}

TEST(HelperServer, TheCallerIsCheckedOncePerConnection)
{
    std::atomic<int> checks{0};
    ServerOptions options;
    options.callerCheck = [&](const LoopbackConnection&) {
        ++checks;
        return false;
    };
    ServerHarness server(options);
    const auto port = server.port();
    for (int connections = 1; connections <= 2; ++connections) {
        HttpConnection connection(port);
        // The comparison goes through std::string so that the text is compared and not the
        // addresses of two literals. The POST requests have empty bodies and still get 403, since
        // the caller's verdict comes before the body.
        for (const char* target : {"/logs", "/logs", "/start", "/stop"}) {
            connection.send(requestText(port, target == std::string("/logs") ? "GET" : "POST", target, {}, {}, true));
            EXPECT_EQ(connection.read().status, 403);
        }
        // Four requests on a connection add one check: the count is 1 after the first connection
        // and 2 after the second. The verdict belongs to the connection and is asked for anew when
        // another is opened.
        EXPECT_EQ(checks, connections);
    }
}

TEST(HelperServer, SlowCallerChecksDoNotHoldUpPing)
{
    constexpr int kCallers = 40; // more than the blocking pool's threads
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> waiting{0};
    ServerOptions options;
    // The system's table of connections can take long to read while many are open; the slow part here is the check.
    options.callerAccount = ownAccountForEveryCaller();
    options.callerCheck = [&](const LoopbackConnection&) {
        ++waiting;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
        return false;
    };
    ServerHarness server(options);
    const auto port = server.port();
    std::vector<std::unique_ptr<HttpConnection>> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.push_back(std::make_unique<HttpConnection>(port));
        callers.back()->send(requestText(port, "GET", "/logs"));
    }
    // The ping is timed only after a check is really blocked; otherwise it could be answered
    // before the slow part had begun and prove nothing.
    ASSERT_TRUE(eventually([&] { return waiting > 0; }));

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(request(port, "GET", pingTarget()).status, 200);
    // Answered long before the idle timeout (60 s), when a silent flood's connection would go on its own: it took
    // the place of the longest waiting one.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    for (auto& caller : callers)
        EXPECT_EQ(caller->read().status, 403);
}

TEST(HelperServer, KeptAliveConnectionsServeSeveralRequests)
{
    ServerHarness server;
    const auto port = server.port();
    HttpConnection connection(port);
    for (int i = 0; i < 3; ++i) {
        connection.send(requestText(port, "GET", pingTarget(), {}, {}, true));
        const HttpReply reply = connection.read();
        ASSERT_TRUE(reply.received);
        EXPECT_EQ(reply.status, 200);
    }
    // Two requests in one write are answered in order.
    connection.send(requestText(port, "GET", "/ping", {}, {}, true) + requestText(port, "GET", pingTarget()));
    // The two requests are chosen to have different answers, 400 for the bare /ping and 200 for
    // the full one, so a swap would show. This 400 comes from the route, not from the parser, and
    // leaves the connection open for the second request.
    EXPECT_EQ(connection.read().status, 400);
    EXPECT_EQ(connection.read().status, 200);
    EXPECT_TRUE(connection.closedWithin(5s));
}

TEST(HelperServer, ShutdownEndsIdleConnectionsAndLetsOpenRequestsFinish)
{
    ServerOptions options;
    options.limits.silentConnectionDelay = 0s; // the idle connection is accepted before the shutdown
    ServerHarness server(options);
    const auto port = server.port();
    HttpConnection idle(port);
    HttpConnection busy(port);
    const std::string text = requestText(port, "GET", pingTarget(), {}, {}, true);
    // The first ten characters are "GET /ping?", so the server has an open request that it cannot
    // answer yet. The rest is sent after the shutdown has begun.
    busy.send(text.substr(0, 10));
    ASSERT_TRUE(eventually([&] { return request(port, "GET", "/logs").status == 200; }));

    // The shutdown blocks until the open request is done, and that request is finished by this
    // same test, so it has to run on a thread of its own.
    auto stopped = std::async(std::launch::async, [&] { server.shutdown(); });
    EXPECT_TRUE(idle.closedWithin(5s));
    // The shutdown waits for the open request: it cannot have ended, and the request is still answered below.
    EXPECT_EQ(stopped.wait_for(0ms), std::future_status::timeout);
    busy.send(text.substr(10));
    const HttpReply reply = busy.read();
    EXPECT_EQ(reply.status, 200);
    // The request asked to keep the connection, but a server that is stopping answers with close,
    // so the client does not send another request on it.
    EXPECT_EQ(reply.header("connection"), "close");
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
    // The listener is gone by now, so the constructor cannot connect and throws.
    EXPECT_THROW(HttpConnection{port}, std::exception);
}

TEST(HelperServer, RacedStartsAndStopsLeaveExactlyOneCore)
{
    ServerHarness server;
    const auto port = server.port();
    constexpr int kClients = 6;
    constexpr int kOperations = 8;
    std::vector<std::string> sessions;
    std::vector<std::unique_ptr<CorePipeServer>> pipes;
    for (int i = 0; i < kClients; ++i) {
        sessions.push_back(newSessionId());
        pipes.push_back(std::make_unique<CorePipeServer>(pipeAddress(sessions.back())));
    }
    std::mutex mutex;
    std::vector<std::uint32_t> pids;
    std::vector<std::string> failures;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            // Seeding with the client's number gives each client the same sequence of starts and
            // stops in every run. What varies is how the threads interleave. About two in three
            // operations are starts.
            std::mt19937 random(static_cast<unsigned>(i));
            for (int n = 0; n < kOperations; ++n) {
                const bool start = random() % 3 != 0;
                // Starts queue behind each other and each launches a process: on a loaded machine (wine
                // especially) one can wait longer than a single request's usual deadline.
                HttpConnection connection(port);
                connection.send(start ? requestText(port, "POST", "/start", startBody(sessions[i]))
                                      : requestText(port, "POST", "/stop", stopBody(sessions[i])));
                const HttpReply reply = connection.read(60s);
                // The lock is taken after the reply has been read. Holding it during the request
                // would make the clients take turns and remove the race.
                const std::lock_guard lock(mutex);
                // A successful start leaves its pid for the count below. A 409 is an accepted
                // outcome of the race, and so is a 200 for a stop; any other status is kept with
                // its body for the failure message.
                if (start && reply.status == 200)
                    pids.push_back(Json::parse(reply.body)["pid"].get<std::uint32_t>());
                else if (reply.status != 200 && reply.status != 409)
                    failures.push_back(std::to_string(reply.status) + " " + reply.body);
            }
        });
    }
    for (auto& client : clients)
        client.join();
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_FALSE(pids.empty());

    const auto alive = std::count_if(pids.begin(), pids.end(), [](std::uint32_t pid) { return processAlive(pid); });
    // None may be left when the last operation to take effect was a stop, so the bound is at most
    // one and not exactly one.
    EXPECT_LE(alive, 1);
    // Whichever session owns the surviving core, its stop reports true and adds 1; the others add
    // 0. The sum must therefore equal the number of processes found alive.
    int stopped = 0;
    for (const auto& session : sessions)
        stopped += Json::parse(request(port, "POST", "/stop", stopBody(session)).body)["stopped"].get<bool>();
    EXPECT_EQ(stopped, alive);
    EXPECT_TRUE(std::none_of(pids.begin(), pids.end(), [](std::uint32_t pid) { return processAlive(pid); }));
}

TEST(HelperServer, ACoreThatExitsOnItsOwnIsNoticedByTheNextStop)
{
    ServerHarness server;
    const auto port = server.port();
    const std::string session = newSessionId();
    CorePipeServer pipe(pipeAddress(session));
    std::uint32_t pid = 0;
    {
        // The settings are needed only while the core is launched, so they are taken back at the
        // end of this block.
        ScopedEnvironment knobs("KORVEL_FAKE_CORE_KNOBS", R"({"exitAfterMs": 1, "stderrLines": 2})");
        const HttpReply start = request(port, "POST", "/start", startBody(session));
        ASSERT_EQ(start.status, 200);
        pid = Json::parse(start.body)["pid"].get<std::uint32_t>();
    }
    // The stop must come after the process has gone, or it would be an ordinary stop of a running
    // core.
    ASSERT_TRUE(eventually([&] { return !processAlive(pid); }));
    const HttpReply stop = request(port, "POST", "/stop", stopBody(session));
    EXPECT_EQ(stop.status, 200);
    // A core that has already exited is still reported as stopped for its session, not as
    // notRunning. Its stderr lines also remain readable in /logs afterwards, joined by a line
    // break with none at the end.
    EXPECT_EQ(stop.body, Json({{"sessionId", session}, {"stopped", true}}).dump());
    EXPECT_EQ(request(port, "GET", "/logs").body,
              "fake_core: noise line 1 on stderr\nfake_core: noise line 2 on stderr");
}

// Many concurrent /ping clients while one /start hashes a large core file: pings go on being answered. (How fast
// they are answered is measured by the helper load benchmark.)
TEST(HelperServerLoad, PingsStayAnsweredWhileAStartHashesALargeCore)
{
    constexpr int kClients = 32;
    constexpr auto kLargeCore = std::uintmax_t{256} * 1024 * 1024;
    TempDir dir;
    const ServerOptions options = largeCoreOptions(dir, kLargeCore);
    ServerHarness server(options);
    const auto port = server.port();
    const std::string target = "/ping?coreSha256=" + options.expectedSha256;

    std::atomic<bool> starting{false};
    std::atomic<bool> done{false};
    std::atomic<int> clientsAnswered{0};
    std::mutex failureMutex;
    int failures = 0;
    std::string firstFailure;
    std::atomic<int> duringStart{0}; // pings sent and answered while the start ran
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            HttpConnection connection(port);
            bool answered = false;
            while (!done) {
                // The flag is read before the request is sent and again after the reply. It goes
                // up once and down once, so a ping is counted only if its whole exchange lies
                // between the two changes.
                const bool inStart = starting;
                connection.send(requestText(port, "GET", target, {}, {}, true));
                const auto asked = std::chrono::steady_clock::now();
                const HttpReply reply = connection.read(10s);
                if (!reply.received || reply.status != 200) {
                    const auto waited =
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
                    const std::lock_guard lock(failureMutex);
                    // Only the first failure keeps its text, as later ones tend to follow from it.
                    // The client then ends its thread, since its connection may no longer be
                    // usable.
                    if (failures++ == 0)
                        firstFailure = (reply.received ? std::to_string(reply.status) + " " + reply.body : "no reply")
                                       + " after " + std::to_string(waited.count()) + " ms";
                    return;
                }
                if (!answered) {
                    answered = true;
                    ++clientsAnswered;
                }
                if (inStart && starting)
                    ++duringStart;
            }
        });
    }
    const std::string session = newSessionId();
    CorePipeServer pipe(pipeAddress(session));
    // Every client is connected and served before the start begins.
    EXPECT_TRUE(eventually([&] {
        const std::lock_guard lock(failureMutex);
        return clientsAnswered == kClients || failures > 0;
    }));
    starting = true;
    // Hashing the large core takes its time, longer on a loaded machine: the start's reply may take past the usual
    // ten seconds.
    HttpConnection starter(port);
    starter.send(requestText(port, "POST", "/start", startBody(session)));
    const HttpReply start = starter.read(60s);
    starting = false;
    // The clients leave their loops when they see this flag, so it must be set before the joins.
    // The results are checked after the joins, when no thread writes to failures or firstFailure
    // any more.
    done = true;
    for (auto& client : clients)
        client.join();

    EXPECT_EQ(start.status, 200) << start.body;
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_GT(duringStart, 0);
}

} // namespace
} // namespace korvel::helper
