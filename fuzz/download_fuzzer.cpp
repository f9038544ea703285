// The subscription download against a server of any behaviour: the input is its whole reply (status line, headers,
// body) sent as it is over loopback, after which the server closes the connection. Whatever the reply holds
// (a Content-Length of gigabytes, a chunk that never ends, a body that unpacks to far more, redirects), the download
// ends, with an accepted body no larger than the build allows or with the client's failure.

#include "fuzz_support.h"

#include "base/errors.h"
#include "panel/http_environment.h"
#include "panel/request.h"

#include <korvel/build_settings.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoroTask>

namespace {

using korvel::panel::HttpResponse;

// A reply that has not ended after this much real time gets the clock moved past the download's deadline.
constexpr qint64 kQuietMs = 1000;
constexpr qint64 kPastTheDeadlineMs = 120'000;

struct Environment : korvel::panel::HttpEnvironment {
    QString browserUserAgent() const override { return QStringLiteral("fuzz"); }
    QString coreUserAgent() const override { return QStringLiteral("fuzz"); }
    QString appVersion() const override { return QStringLiteral("1.0.0"); }
    std::optional<QString> extraUserAgentTag() const override { return std::nullopt; }
    bool isProxyRunStarted() const override { return false; }
    bool isProxyRunSuspended() const override { return false; }
    int mixedPort() const override { return 0; }
    bool allowInsecureCertificate() const override { return false; }
};

// Answers every connection with the reply of the moment once the request has arrived, then closes it.
class RawServer {
public:
    RawServer()
    {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        KORVEL_FUZZ_CHECK(_server.listen(QHostAddress::LocalHost, 0));
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/sub").arg(_server.serverPort()); }

    QByteArray reply;

private:
    QTcpServer _server;
};

struct Outcome {
    bool done = false;
    std::optional<HttpResponse> response;
};

QCoro::Task<> download(korvel::panel::Request* request, QString url, Outcome* outcome)
{
    try {
        outcome->response = co_await request->getFileResponseForUrl(url);
    } catch (const korvel::Error&) {
        // A refused reply: what the caller of a download sees.
    }
    outcome->done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Environment environment;
    // The download's deadline runs on this clock: a reply that neither ends nor fails (a chunk cut by the close)
    // waits until the clock is moved past it, as the deadline would end it for a user.
    static korvel::ManualClock clock;
    static korvel::panel::Request request(environment, nullptr, clock, {});
    static RawServer server;
    server.reply = korvel::fuzz::bytes(data, size);
    Outcome outcome;
    download(&request, server.url(), &outcome);
    QElapsedTimer waited;
    waited.start();
    bool deadlinePassed = false;
    while (!outcome.done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!deadlinePassed && waited.elapsed() > kQuietMs) {
            clock.advance(kPastTheDeadlineMs);
            deadlinePassed = true;
        }
    }
    if (outcome.response) {
        KORVEL_FUZZ_CHECK(outcome.response->body.size() <= korvel::settings::SubscriptionDownloadMaxBytes);
    }
    return 0;
}
