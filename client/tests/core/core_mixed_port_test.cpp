// The stand-in core's mixed port, with the core as a real process: pages of a loopback server fetched through it as
// an HTTP proxy, through SOCKS5 and through a CONNECT tunnel; live connections in the connections answer, their
// byte counts and closing; targets off the loopback refused; the port following the configuration and the run, the
// configuration the client seals included.

#include "core/core_errors.h"
#include "core/core_rpc_client.h"
#include "core/desktop/core_session.h"
#include "http_server/http_server.h"
#include "models/core_records.h"
#include "plugins/vyre_api/pipe_address.h"
#include "plugins/vyre_api/vyre_api.h"
#include "storage/config_encrypt.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace korvel::core {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::freePort;
using korvel::testing::waitUntil;
using standin::HttpReply;
using standin::HttpRequest;
using standin::HttpServer;

// Sends real traffic through the proxy port of a core process and compares what the clients see
// with what the core reports over its pipe. SetUp opens the pipe, launch starts the core and takes
// it through initClash and setupConfig, and startListener then has it serve the port; startRun
// does all this for a configuration that names a free port. From there fetch goes through the
// proxy as an ordinary client, and exchange sends raw bytes to the port. call and result ask the
// core over the pipe. The fixture's `port` is the one a test expects to be served.
constexpr int kWaitMs = 10'000;

// Main lists Auto first and Auto lists JP first. The chains expected further down follow from
// these groups and from the selection each test makes.
QString configText(int mixedPort)
{
    return QStringLiteral(R"(mixed-port: %1
proxies:
  - {name: HK, type: ss, server: 192.0.2.1}
  - {name: JP, type: vmess, server: 192.0.2.2}
proxy-groups:
  - {name: Main, type: select, proxies: [Auto, HK, JP]}
  - {name: Auto, type: url-test, proxies: [JP, HK]}
rules:
  - MATCH,Main
)")
        .arg(mixedPort);
}

// Echoes what it receives, on 127.0.0.1 or ::1.
class EchoServer {
public:
    // Check `listening` before use: it stays false where the address cannot be bound, as on a
    // machine without IPv6.
    explicit EchoServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        listening = server.listen(address, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    bool listening = false;
};

// The test holds its end of the pipe open first and the core connects to it, so the binding is
// opened in SetUp, before any launch.
class CoreMixedPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api.initApp();
        awaitTask(binding.open());
        page.handle("/page", [](const HttpRequest&) { return HttpReply::text("a page on the loopback"); });
    }

    void TearDown() override
    {
        // Calls end first, then the pipe, then the process.
        rpc.close();
        awaitTask(binding.close());
        // Null when a test was skipped or failed before it launched a core.
        if (core) {
            core->kill();
            core->waitForFinished(kWaitMs);
        }
    }

    // Starts the stand-in core with the knobs, initialised on a home with a configuration naming the port (or with
    // a file it cannot read, as the client's sealed one, for none).
    void launch(const Json& knobs, std::optional<int> configPort)
    {
        QFile config(home.filePath("config.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Bytes that are no readable configuration, so the core learns no port from the file.
        config.write(configPort ? configText(*configPort).toUtf8() : QByteArray("sealed bytes"));
        // Closed before the core starts, so that it finds the whole text.
        config.close();
        // The knobs go into this child's environment alone; the test process keeps its own
        // unchanged.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        Json all = knobs;
        // Set after the copy, so it holds for every launch whatever knobs the test passes.
        all["logEveryMs"] = 0;
        env.insert("KORVEL_FAKE_CORE_KNOBS", dumpJson(all));
        core = std::make_unique<QProcess>();
        core->setProcessEnvironment(env);
        core->start(KORVEL_FAKE_CORE, {pipe});
        ASSERT_TRUE(core->waitForStarted(kWaitMs));
        awaitTask(binding.waitUntilConnected(kWaitMs), kWaitMs);
        // initClash names the home directory that holds config.yaml, so it has to come before
        // setupConfig.
        ASSERT_EQ(call(CoreMethod::initClash, {{"home-dir", home.path().toStdString()}, {"version", 10}}),
                  "result true");
        // Chooses HK in Main although the file lists Auto first; connections of this run therefore
        // have the chain HK, Main.
        ASSERT_EQ(call(CoreMethod::setupConfig, {{"selected-map", {{"Main", "HK"}}}, {"test-url", "http://t"}}),
                  "result \"\"");
    }

    // Starts a core whose configuration names a free port, and its run.
    void startRun()
    {
        port = freePort();
        // A mixedPort knob of 0 leaves the choice to the configuration; any other value overrides
        // it, as ATakenOrUnknownPortFailsTheStartOfTheRun shows.
        launch({{"mixedPort", 0}}, port);
        ASSERT_EQ(call(CoreMethod::startListener), "result true");
    }

    // "result <json>" or "<code>: <message>".
    QString call(CoreMethod method, Json arguments = nullptr)
    {
        // Success and refusal both become text, so a test can state either outcome in one
        // comparison. Other exceptions are not caught and fail the test.
        try {
            const Json result = awaitTask(rpc.invoke(method, std::move(arguments), std::nullopt), kWaitMs);
            return "result " + dumpJson(result);
        } catch (const CoreMethodException& e) {
            return e.code() + ": " + e.message();
        }
    }

    Json result(CoreMethod method, Json arguments = nullptr)
    {
        // For answers whose fields a test reads. Here a refused call throws and fails the test.
        return awaitTask(rpc.invoke(method, std::move(arguments), std::nullopt), kWaitMs);
    }

    QList<TrackerInfo> connections()
    {
        // The reader reports entries it cannot read through this function. Turning each report
        // into a failure keeps a malformed connection from silently missing in the count.
        ConnectionsReader reader([](const QString& line) { ADD_FAILURE() << line.toStdString(); });
        return reader.read(result(CoreMethod::getConnections));
    }

    // The body fetched through the proxy, or "error: <text>".
    QString fetch(const QNetworkProxy& proxy, const QString& url)
    {
        // A new manager for each fetch, so no connection kept from an earlier one can serve the
        // page after the port has stopped or moved.
        QNetworkAccessManager manager;
        manager.setProxy(proxy);
        // Declared after the manager, so the reply is destroyed before it.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, kWaitMs)) << url.toStdString();
        // HTTP error statuses count as errors too, so a refusal by the proxy shows up as "error:
        // ..." just like a failed connection.
        if (reply->error() != QNetworkReply::NoError) {
            return "error: " + reply->errorString();
        }
        return QString::fromUtf8(reply->readAll());
    }

    // Opens a plain connection to the port, writes the bytes and reads until the port closes it or stops writing.
    QByteArray exchange(const QByteArray& bytes, int expectedSize = -1)
    {
        QTcpSocket socket;
        // These bytes are themselves the proxy protocol under test, so the socket must not add one
        // of its own.
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
        socket.write(bytes);
        QByteArray received;
        // The result is not checked: if the wait runs out, the caller's comparison shows what had
        // arrived by then.
        waitUntil(
            [&] {
                received += socket.readAll();
                return socket.state() != QAbstractSocket::ConnectedState
                       || (expectedSize >= 0 && received.size() >= expectedSize);
            },
            kWaitMs);
        // Picks up bytes that came in after the last read of the loop.
        return received + socket.readAll();
    }

    static QNetworkProxy proxyAt(QNetworkProxy::ProxyType type, quint16 proxyPort)
    {
        return QNetworkProxy(type, QStringLiteral("127.0.0.1"), proxyPort);
    }

    plugins::VyreApi api;
    const QString pipe = QString::fromStdString(plugins::corePipeAddress(createCoreSessionId().toStdString()));
    // Takes the pipe and the api and is itself referred to by `rpc`, so the order of these members
    // matters.
    DesktopCoreTransportBinding binding{std::make_unique<IPCCoreTransport>(pipe, api)};
    // Events are ignored; these tests look at answers only.
    CoreRpcClient rpc{binding, [](const CoreEvent&) {}};
    QTemporaryDir home;
    std::unique_ptr<QProcess> core;
    HttpServer page;
    quint16 port = 0;
};

TEST_F(CoreMixedPortTest, APageComesThroughEachKindOfProxy)
{
    // An ASSERT inside startRun ends only startRun. The wrapper makes the test stop there as well.
    ASSERT_NO_FATAL_FAILURE(startRun());
    const QString byAddress = page.url("/page");
    // The same page by name, so that the proxy has to deal with localhost itself.
    const QString byName = QStringLiteral("http://localhost:%1/page").arg(page.port());
    const struct {
        const char* name;
        QNetworkProxy::ProxyType type;
        QString url;
    } cases[] = {
        {"HTTP proxy, address", QNetworkProxy::HttpProxy, byAddress},
        {"HTTP proxy, localhost", QNetworkProxy::HttpProxy, byName},
        {"SOCKS5, IPv4 address", QNetworkProxy::Socks5Proxy, byAddress},
        {"SOCKS5, domain name", QNetworkProxy::Socks5Proxy, byName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case; the total has to grow with every fetch, which a page loaded
        // past the proxy would not cause.
        const qint64 before = result(CoreMethod::getTotalTraffic, false)["down"].get<qint64>();
        EXPECT_EQ(fetch(proxyAt(c.type, port), c.url), "a page on the loopback");
        // It came through the port, not around it.
        EXPECT_GT(result(CoreMethod::getTotalTraffic, false)["down"].get<qint64>(), before);
    }
    // The absolute-form requests reached the server in origin form, as from any client.
    for (const HttpRequest& request : page.requestsTo("/page")) {
        EXPECT_FALSE(request.viaProxy) << request.target.toStdString();
        // A header meant for the proxy alone, so it must not be passed on to the server.
        EXPECT_FALSE(request.hasHeader("Proxy-Connection"));
    }

    // A CONNECT tunnel, as a socket through an HTTP proxy opens it.
    QTcpSocket tunnel;
    // A raw socket with an HTTP proxy sends CONNECT, whereas the page fetches above send ordinary
    // requests to the proxy.
    tunnel.setProxy(proxyAt(QNetworkProxy::HttpProxy, port));
    tunnel.connectToHost(QStringLiteral("127.0.0.1"), page.port());
    // The socket reports itself connected only once the proxy has accepted the tunnel, so this
    // wait covers the CONNECT exchange too.
    ASSERT_TRUE(waitUntil([&] { return tunnel.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    tunnel.write("GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Not asserted, since the two checks below print whatever did arrive.
    waitUntil(
        [&] {
            answer += tunnel.readAll();
            return answer.endsWith("a page on the loopback");
        },
        kWaitMs);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("a page on the loopback")) << answer.toStdString();
}

TEST_F(CoreMixedPortTest, SocksReachesAnIPv6LoopbackTarget)
{
    EchoServer echo(QHostAddress::LocalHostIPv6);
    // Decided before startRun, so a skipped test launches no core.
    if (!echo.listening) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_NO_FATAL_FAILURE(startRun());
    QTcpSocket socket;
    socket.setProxy(proxyAt(QNetworkProxy::Socks5Proxy, port));
    socket.connectToHost(QHostAddress::LocalHostIPv6, echo.port()); // an address, so the IPv6 address type
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    socket.write("over six");
    QByteArray back;
    waitUntil(
        [&] {
            back += socket.readAll();
            // "over six" is 8 bytes, and they may come back in several pieces.
            return back.size() >= 8;
        },
        kWaitMs);
    EXPECT_EQ(back, "over six");
    // Read while the socket is still open, as a closed connection is no longer listed.
    const QList<TrackerInfo> live = connections();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].metadata.destinationIP, "::1");
}

TEST_F(CoreMixedPortTest, ALiveConnectionIsListedCountedAndClosedFromTheClient)
{
    EchoServer echo;
    ASSERT_TRUE(echo.listening);
    ASSERT_NO_FATAL_FAILURE(startRun());
    EXPECT_TRUE(connections().isEmpty());
    // The later checks subtract this, so they measure this test's bytes alone.
    const Json before = result(CoreMethod::getTotalTraffic, false);
    result(CoreMethod::getTraffic, false); // the figures count from here

    QTcpSocket socket;
    socket.setProxy(proxyAt(QNetworkProxy::HttpProxy, port));
    socket.connectToHost(QStringLiteral("localhost"), echo.port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    QByteArray back;
    // Returns once every byte has come back. Only then have both directions passed through the
    // core, so the counts read afterwards can be compared exactly.
    const auto send = [&](const QByteArray& bytes) {
        back.clear();
        socket.write(bytes);
        EXPECT_TRUE(waitUntil(
            [&] {
                back += socket.readAll();
                return back.size() >= bytes.size();
            },
            kWaitMs));
    };
    send(QByteArray(1000, 'a'));

    QList<TrackerInfo> live = connections();
    ASSERT_EQ(live.size(), 1);
    // A copy, because `live` is filled again below and the later connection is compared with this
    // one.
    const TrackerInfo first = live[0];
    EXPECT_EQ(first.metadata.network, "tcp");
    EXPECT_EQ(first.metadata.host, "localhost");
    EXPECT_EQ(first.metadata.destinationIP, "127.0.0.1");
    EXPECT_EQ(first.metadata.destinationPort, QString::number(echo.port()));
    EXPECT_EQ(first.metadata.sourceIP, "127.0.0.1");
    // Ties the entry to this very socket: the source is the client's own end of its connection to
    // the port.
    EXPECT_EQ(first.metadata.sourcePort, QString::number(socket.localPort()));
    EXPECT_EQ(first.chains, (QList<QString>{"HK", "Main"})); // the selection, leaf first
    EXPECT_EQ(first.rule, "Match");
    EXPECT_TRUE(first.start.isValid());
    // The distance is taken without its sign and may be up to a minute; the check is that the
    // start is about now.
    EXPECT_LE(qAbs(first.start.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // Exactly the payload: the CONNECT request and its answer are not counted as the connection's
    // traffic.
    EXPECT_EQ(first.upload, 1000);
    EXPECT_EQ(first.download, 1000);
    // Read from the raw answer. A connection opened with CONNECT is typed HTTPS even though plain
    // bytes run through it.
    EXPECT_EQ(result(CoreMethod::getConnections)["connections"][0]["metadata"]["type"], "HTTPS");

    // 500 more bytes on the same socket: the id stays and the counts add up to 1000 + 500 = 1500
    // each way.
    send(QByteArray(500, 'b'));
    live = connections();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].id, first.id);
    EXPECT_EQ(live[0].upload, 1500);
    EXPECT_EQ(live[0].download, 1500);
    const Json totals = result(CoreMethod::getTotalTraffic, false);
    EXPECT_EQ(totals["up"].get<qint64>() - before["up"].get<qint64>(), 1500);
    EXPECT_EQ(totals["down"].get<qint64>() - before["down"].get<qint64>(), 1500);
    // The current figures are bytes per second since the last report: some now, none once nothing moved.
    EXPECT_GT(result(CoreMethod::getTraffic, false)["up"].get<qint64>(), 0);
    // The call just before has started a new period, and nothing was sent since.
    EXPECT_EQ(result(CoreMethod::getTraffic, false)["up"], 0);

    // A new selection is the chain of the next connection; the open one keeps its own.
    EXPECT_EQ(call(CoreMethod::changeProxy, {{"group-name", "Main"}, {"proxy-name", "Auto"}}), "result \"\"");
    QTcpSocket second;
    // SOCKS5 with an address this time, so the second entry differs from the first in protocol,
    // host and chain.
    second.setProxy(proxyAt(QNetworkProxy::Socks5Proxy, port));
    second.connectToHost(QStringLiteral("127.0.0.1"), echo.port());
    ASSERT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    // Asked repeatedly, since the entry may appear slightly later than the socket's own connected
    // state.
    ASSERT_TRUE(waitUntil([&] { return connections().size() == 2; }, kWaitMs));
    for (const TrackerInfo& info : connections()) {
        if (info.id == first.id) {
            EXPECT_EQ(info.chains, (QList<QString>{"HK", "Main"}));
        } else {
            // Leaf first: Main now points to Auto, and Auto, which nobody has set, uses the first
            // proxy of its list, JP.
            EXPECT_EQ(info.chains, (QList<QString>{"JP", "Auto", "Main"}));
            EXPECT_TRUE(info.metadata.host.isEmpty()); // an address, not a name
        }
    }

    EXPECT_EQ(call(CoreMethod::closeConnection, Json(first.id.toStdString())), "result true");
    // The core ends the connection from its side and the client's socket notices.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(connections().size(), 1);
    // The id is gone from the list, so the same request now finds nothing to close.
    EXPECT_EQ(call(CoreMethod::closeConnection, Json(first.id.toStdString())), "result false");
    EXPECT_EQ(call(CoreMethod::closeConnections), "result true");
    // The first connection was closed by its id; this one ends through the call that closes all
    // that are left.
    EXPECT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_TRUE(connections().isEmpty());
}

TEST_F(CoreMixedPortTest, TargetsOffTheLoopbackAreRefusedByEachProtocol)
{
    ASSERT_NO_FATAL_FAILURE(startRun());
    // A loopback port that refuses connections. It separates a target that is allowed but dead
    // from one that is not allowed at all.
    const standin::RefusingPort closed;
    // Puts the greeting in front of the request, so exchange can send both in one write. The
    // lengths are given explicitly because a literal with a zero byte in it would otherwise be cut
    // off there.
    const auto socks = [](const QByteArray& request) { return QByteArray("\x05\x01\x00", 3) + request; };
    // High byte first, as SOCKS sends ports: 443 is 1 * 256 + 187, so the bytes are 1 and 187.
    const auto portBytes = [](quint16 p) {
        QByteArray bytes;
        bytes.append(char(p >> 8)).append(char(p & 0xFF));
        return bytes;
    };
    // The answer to the greeting comes before the answer to the request, so cases that get past
    // the greeting expect this first and their reply code after it.
    const QByteArray socksOk("\x05\x00", 2);
    const struct {
        const char* name;
        QByteArray request;
        QByteArray answerStart;
    } cases[] = {
        {"HTTP, public address", "GET http://192.0.2.1/ HTTP/1.1\r\nHost: 192.0.2.1\r\n\r\n", "HTTP/1.1 403"},
        {"HTTP, a name never looked up", "GET http://example.invalid/x HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
        {"HTTP, a name that ends in localhost", "GET http://localhost.example.com/ HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
        {"CONNECT, public address", "CONNECT 192.0.2.1:443 HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
        {"CONNECT, IPv6 public address", "CONNECT [2001:db8::1]:443 HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
        {"SOCKS5, IPv4 address", socks(QByteArray("\x05\x01\x00\x01\xC0\x00\x02\x01", 8) + portBytes(443)),
         socksOk + QByteArray("\x05\x02", 2)},
        {"SOCKS5, domain name", socks(QByteArray("\x05\x01\x00\x03\x0B", 5) + "example.com" + portBytes(443)),
         socksOk + QByteArray("\x05\x02", 2)},
        {"SOCKS5, IPv6 address",
         socks(QByteArray("\x05\x01\x00\x04\x20\x01\x0d\xb8", 8) + QByteArray(11, '\0') + QByteArray("\x01", 1)
               + portBytes(443)),
         socksOk + QByteArray("\x05\x02", 2)},
        // On the loopback but nobody there: the attempt was made and failed.
        {"HTTP, loopback port closed", "GET " + closed.origin().toUtf8() + "/ HTTP/1.1\r\n\r\n", "HTTP/1.1 502"},
        {"SOCKS5, loopback port closed",
         socks(QByteArray("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) + portBytes(closed.port())),
         socksOk + QByteArray("\x05\x05", 2)},
        {"SOCKS5, command other than CONNECT", socks(QByteArray("\x05\x02\x00\x01\x7F\x00\x00\x01", 8) + portBytes(80)),
         socksOk + QByteArray("\x05\x07", 2)},
        {"SOCKS5, no method without authentication", QByteArray("\x05\x01\x02", 3), QByteArray("\x05\xFF", 2)},
        {"HTTP, origin-form request", "GET /page HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads until the core hangs up, so a refusal that left the connection open would cost the
        // full wait.
        const QByteArray answer = exchange(c.request);
        // Shown in hex because the SOCKS answers are not text.
        EXPECT_TRUE(answer.startsWith(c.answerStart)) << answer.toHex().toStdString();
    }
    // Neither the refused nor the failed attempts may stay behind as connections.
    EXPECT_TRUE(connections().isEmpty());
    // The error answers sent to the client do not count as traffic either.
    EXPECT_EQ(result(CoreMethod::getTotalTraffic, false), Json({{"down", 0}, {"up", 0}}));
}

TEST_F(CoreMixedPortTest, ThePortFollowsTheRunAndTheConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(startRun());
    // Keeps the original port for the whole test, so later fetches through it show whether that
    // port is still served.
    const QNetworkProxy first = proxyAt(QNetworkProxy::HttpProxy, port);
    EXPECT_EQ(fetch(first, page.url("/page")), "a page on the loopback");

    // The run stops: the port is no longer served, and the live connections end.
    EchoServer echo;
    QTcpSocket live;
    live.setProxy(first);
    live.connectToHost(QStringLiteral("127.0.0.1"), echo.port());
    // Open before the stop, so that the stop has a connection to end.
    ASSERT_TRUE(waitUntil([&] { return live.state() == QAbstractSocket::ConnectedState; }, kWaitMs));
    EXPECT_EQ(call(CoreMethod::stopListener), "result true");
    EXPECT_TRUE(waitUntil([&] { return live.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_TRUE(fetch(first, page.url("/page")).startsWith("error: ")) << "still served after the stop";

    // Started again; a new mixed port moves the listener.
    EXPECT_EQ(call(CoreMethod::startListener), "result true");
    // The same port as before the stop: a restart without a change keeps it.
    EXPECT_EQ(fetch(first, page.url("/page")), "a page on the loopback");
    const quint16 moved = freePort();
    // Sent while the listener runs, so the move must happen within this call, with no second
    // start.
    EXPECT_EQ(call(CoreMethod::updateConfig, {{"mixed-port", moved}}), "result \"\"");
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, moved), page.url("/page")), "a page on the loopback");
    EXPECT_TRUE(fetch(first, page.url("/page")).startsWith("error: ")) << "the old port is still served";

    // A port already taken fails the call that needed it, and the core says so on stderr.
    QTcpServer holder;
    // Held for the rest of the test, so the core cannot bind this port.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    // The refused change leaves the port served so far.
    const QString taken = call(CoreMethod::updateConfig, {{"mixed-port", holder.serverPort()}});
    // Compared without regard to case, so only the wording of the message matters.
    EXPECT_TRUE(taken.contains("address already in use", Qt::CaseInsensitive)) << taken.toStdString();
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, moved), page.url("/page")), "a page on the loopback");
    // The listener is already running, and starting it again succeeds. The fetch that follows
    // shows that the refused port was not kept as the one to use.
    EXPECT_EQ(call(CoreMethod::startListener), "result true");
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, moved), page.url("/page")), "a page on the loopback");
}

TEST_F(CoreMixedPortTest, ATakenOrUnknownPortFailsTheStartOfTheRun)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    // The knob names the taken port and the configuration a free one, so a start that fails on the
    // taken port shows which of the two was used.
    ASSERT_NO_FATAL_FAILURE(launch({{"mixedPort", holder.serverPort()}}, freePort()));
    const QString taken = call(CoreMethod::startListener);
    // The message names the port that was tried, the knob's.
    EXPECT_TRUE(taken.startsWith("listen_failed: listen tcp 127.0.0.1:" + QString::number(holder.serverPort())))
        << taken.toStdString();
    EXPECT_TRUE(taken.contains("address already in use", Qt::CaseInsensitive)) << taken.toStdString();
    QString stderrText;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Each read returns only what is new since the last one, so the pieces are collected
            // until the sentence is complete.
            stderrText += QString::fromUtf8(core->readAllStandardError());
            return stderrText.contains("address already in use", Qt::CaseInsensitive);
        },
        kWaitMs));

    // The knob's port wins over the configuration's.
    port = holder.serverPort();
    // Frees the port for the core. Its number was read first, because a closed server reports port
    // 0.
    holder.close();
    // The failed start must not stand in the way of another one once the port is free.
    EXPECT_EQ(call(CoreMethod::startListener), "result true");
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::Socks5Proxy, port), page.url("/page")), "a page on the loopback");
}

TEST_F(CoreMixedPortTest, ASealedConfigurationNamesNoPortUntilTheSettingsDo)
{
    // With the knob at 0 and an unreadable file, neither source gives a port.
    ASSERT_NO_FATAL_FAILURE(launch({{"mixedPort", 0}}, std::nullopt));
    const QString none = call(CoreMethod::startListener);
    EXPECT_TRUE(none.startsWith("listen_failed: ")) << none.toStdString();
    // The settings' port, as the client sends it when the user changes it.
    port = freePort();
    // Sent while nothing is running: the port is stored for the next start.
    EXPECT_EQ(call(CoreMethod::updateConfig, {{"mixed-port", port}, {"allow-lan", false}}), "result \"\"");
    // The same call that failed above, now with a port to use.
    EXPECT_EQ(call(CoreMethod::startListener), "result true");
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, port), page.url("/page")), "a page on the loopback");
    // A sealed file set up again keeps the port it has.
    EXPECT_EQ(call(CoreMethod::setupConfig, Json::object()), "result \"\"");
    // The set-up read no port from the file and must not clear the one it had.
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, port), page.url("/page")), "a page on the loopback");
}

TEST_F(CoreMixedPortTest, EverySetUpTakesThePortOfTheSealedConfigurationTheClientWrote)
{
    // The groups come from a plain file of their own naming another port, as the demo gives them.
    QFile groups(home.filePath("groups.yaml"));
    ASSERT_TRUE(groups.open(QIODevice::WriteOnly));
    ASSERT_GT(groups.write(configText(freePort()).toUtf8()), 0);
    groups.close();
    // Hex text, since the knobs travel as JSON. With these the core can open files written by
    // storage::encodeConfigFile.
    const Json keys = {{"key", storage::configDiskEncryptionKey().toHex().toStdString()},
                       {"mask", storage::derivedDiskXorKey().toHex().toStdString()}};
    // launch first writes an unreadable config.yaml, so the ports used below can only come from
    // the files that seal writes over it.
    ASSERT_NO_FATAL_FAILURE(
        launch({{"mixedPort", 0}, {"configFile", groups.fileName().toStdString()}, {"sealKeys", keys}}, std::nullopt));
    // Overwrites config.yaml in the core's home in the form the client itself writes. The file is
    // closed on return, so call it before the setupConfig that has to read it.
    auto seal = [&](quint16 mixedPort) {
        QFile config(home.filePath("config.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(config.write(storage::encodeConfigFile(configText(mixedPort))), 0);
    };

    port = freePort();
    ASSERT_NO_FATAL_FAILURE(seal(port));
    EXPECT_EQ(call(CoreMethod::setupConfig, Json::object()), "result \"\"");
    EXPECT_EQ(call(CoreMethod::startListener), "result true");
    // This port stands in the sealed file only; the plain groups file names another.
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, port), page.url("/page")), "a page on the loopback");
    // The groups are still the file's.
    EXPECT_TRUE(result(CoreMethod::getProxies)["proxies"].contains("Main"));

    // A set-up with a new port moves the running listener there.
    const quint16 moved = freePort();
    ASSERT_NO_FATAL_FAILURE(seal(moved));
    // The listener already runs, so this set-up alone has to move it, with no second
    // startListener.
    EXPECT_EQ(call(CoreMethod::setupConfig, Json::object()), "result \"\"");
    EXPECT_EQ(fetch(proxyAt(QNetworkProxy::HttpProxy, moved), page.url("/page")), "a page on the loopback");
    // The move also gives up the old port, so the two are not served side by side.
    EXPECT_TRUE(fetch(proxyAt(QNetworkProxy::HttpProxy, port), page.url("/page")).startsWith("error: "));
}

} // namespace
} // namespace korvel::core
