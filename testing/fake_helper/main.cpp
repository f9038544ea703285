// fake_helper: a stand-in for the helper service KorvelHelperService, for tests of the client's helper path.
//
//   fake_helper <port> <pid file> <core executable> [<knobs JSON>]
//
// It serves the helper protocol on 127.0.0.1:<port> (GET /ping, POST /start, POST /stop, GET /logs), starts
// the core executable with the pipe address as its only argument for /start and kills it for /stop, and
// writes its process id to the pid file once it listens, as the installed helper does. Port 0 lets the system
// pick one; the port it listens on is written to "<pid file>.port" before the pid file, so a test that waited for
// the pid file can read it.
//
// Knobs (all optional):
//   "digest": "hex"          the core digest /ping accepts (409 coreSha256Mismatch for any other)
//   "protocol": "6" | null   the x-quillon-helper-protocol header of /ping replies (null: none)
//   "pingPath": "text"       the path /ping names instead of this executable's
//   "startError": {"status": n, "code": "c", "message": "m"}   /start answers this error, starts nothing
//   "startDelayMs": n        /start answers after n ms
//   "startReply": {...}      /start answers this body (status 200) after starting the core

#include "http_server/http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <cstdio>
#include <memory>

namespace {

using korvel::Json;
using korvel::standin::HttpReply;
using korvel::standin::HttpRequest;

constexpr const char* kProtocolHeader = "x-quillon-helper-protocol";

class FakeHelper {
public:
    FakeHelper(QString corePath, Json knobs) : _corePath(std::move(corePath)), _knobs(std::move(knobs)) {}

    HttpReply ping(const HttpRequest& request) const
    {
        const std::string digest = _knobs.value("digest", std::string());
        if (request.query.queryItemValue(QStringLiteral("coreSha256")).toStdString() != digest) {
            return withProtocol(
                HttpReply::json({{"code", "coreSha256Mismatch"}, {"message", "Core SHA256 mismatch"}}, 409));
        }
        const QString path = _knobs.contains("pingPath") ? QString::fromStdString(_knobs["pingPath"].get<std::string>())
                                                         : QCoreApplication::applicationFilePath();
        return withProtocol(HttpReply::text(path.toUtf8(), 200, "text/plain; charset=utf-8"));
    }

    HttpReply start(const HttpRequest& request)
    {
        const Json body = request.json();
        const QString address = QString::fromStdString(body.value("address", std::string()));
        const std::string sessionId = body.value("sessionId", std::string());
        stopCore();
        HttpReply reply = HttpReply::json({{"sessionId", sessionId}, {"pid", 0}});
        if (const Json error = _knobs.value("startError", Json()); error.is_object()) {
            reply =
                HttpReply::json({{"code", error["code"]}, {"message", error["message"]}}, error["status"].get<int>());
        } else {
            _core = std::make_unique<QProcess>();
            _core->setProcessChannelMode(QProcess::ForwardedChannels);
            _core->start(_corePath, {address});
            if (!_core->waitForStarted(5000)) {
                reply = HttpReply::json(
                    {{"code", "processLaunchFailed"}, {"message", _core->errorString().toStdString()}}, 500);
                _core.reset();
            } else {
                _sessionId = sessionId;
                reply = HttpReply::json(
                    _knobs.value("startReply", Json{{"sessionId", sessionId}, {"pid", _core->processId()}}));
            }
        }
        return reply.delayed(_knobs.value("startDelayMs", 0));
    }

    HttpReply stop(const HttpRequest& request)
    {
        const std::string sessionId = request.json().value("sessionId", std::string());
        if (!_core) {
            return HttpReply::json({{"sessionId", sessionId}, {"stopped", false}, {"reason", "notRunning"}});
        }
        if (sessionId != _sessionId) {
            return HttpReply::json({{"sessionId", sessionId}, {"stopped", false}, {"reason", "sessionMismatch"}}, 409);
        }
        stopCore();
        return HttpReply::json({{"sessionId", sessionId}, {"stopped", true}});
    }

private:
    HttpReply withProtocol(HttpReply reply) const
    {
        const Json protocol = _knobs.value("protocol", Json("6"));
        if (protocol.is_string()) {
            reply.header(kProtocolHeader, QByteArray::fromStdString(protocol.get<std::string>()));
        }
        return reply;
    }

    void stopCore()
    {
        if (_core) {
            _core->kill();
            _core->waitForFinished(5000);
            _core.reset();
        }
    }

    const QString _corePath;
    const Json _knobs;
    std::unique_ptr<QProcess> _core;
    std::string _sessionId;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: fake_helper <port> <pid file> <core executable> [<knobs JSON>]\n");
        return 2;
    }
    const Json knobs = args.size() > 4 ? Json::parse(args[4].toStdString(), nullptr, false) : Json::object();
    FakeHelper helper(args[3], knobs.is_object() ? knobs : Json::object());
    korvel::standin::HttpServer server(korvel::Clock::system(), static_cast<quint16>(args[1].toUInt()));
    server.handle(QStringLiteral("/ping"), [&](const HttpRequest& r) { return helper.ping(r); });
    server.handle(QStringLiteral("/start"), [&](const HttpRequest& r) { return helper.start(r); });
    server.handle(QStringLiteral("/stop"), [&](const HttpRequest& r) { return helper.stop(r); });
    server.handle(QStringLiteral("/logs"), [](const HttpRequest&) { return HttpReply::text({}, 200); });

    if (server.port() == 0) {
        std::fprintf(stderr, "fake_helper: cannot listen on 127.0.0.1:%s\n", qPrintable(args[1]));
        return 1;
    }
    const auto write = [](const QString& path, const QByteArray& text) {
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    };
    if (!write(args[2] + QStringLiteral(".port"), QByteArray::number(server.port()) + '\n')
        || !write(args[2], QByteArray::number(app.applicationPid()) + '\n')) {
        std::fprintf(stderr, "fake_helper: cannot write the pid file\n");
        return 1;
    }
    return app.exec();
}
