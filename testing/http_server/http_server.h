#pragma once

// A small scriptable HTTP/1.1 server on 127.0.0.1 for tests and the local demo: it plays panels, configuration
// sources, DNS-over-HTTPS resolvers and plain download servers. It also answers absolute-form requests, so a test
// can use it as the HTTP proxy a request is sent through.
//
// Replies come from a per-path script (consumed first, in order) or a per-path handler; anything else gets 404.
// A reply can be delayed on the server's clock, dropped (connection closed unanswered or cut mid-body), sent
// chunked or close-delimited, carry a Content-Length of its own choosing, or never end (its body sent again and
// again). Everything runs on the thread that
// owns the server, beside the client under test.

#include "base/json.h"
#include "async/clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace korvel::standin {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QString method;
    QString target; // as the request line gave it
    QString path;   // decoded path, without query
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    bool viaProxy = false;   // absolute-form target: the request came through us as a proxy
    qint64 receivedAtMs = 0; // the server's clock

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body as JSON (null when empty or malformed) and as form fields.
    Json json() const;
    QUrlQuery form() const;
};

struct HttpReply {
    enum class Framing { contentLength, chunked, closeDelimited };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    Framing framing = Framing::contentLength;
    std::optional<qint64> declaredLength;    // Content-Length to send instead of the body's size
    qint64 delayMs = 0;                      // answer after this long on the server's clock
    bool drop = false;                       // close the connection without answering
    std::optional<qint64> cutAfterBodyBytes; // send the headers and this much body, then close
    // Chunked, the body sent again and again until the client goes: as fast as the client reads, or one copy
    // every streamEveryMs on the server's clock.
    bool endless = false;
    qint64 streamEveryMs = 0;

    static HttpReply json(const Json& body, int status = 200);
    static HttpReply stream(const QByteArray& piece, qint64 everyMs = 0);
    static HttpReply text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    static HttpReply dropped();
    HttpReply& header(const QByteArray& name, const QByteArray& value);
    HttpReply& delayed(qint64 ms);
};

using Handler = std::function<HttpReply(const HttpRequest&)>;

// A certificate and its key, for a server that speaks https.
struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;

    // A certificate signed by its own key (so no client trusts it), for the given common name.
    static TlsIdentity selfSigned(const QString& commonName = QStringLiteral("127.0.0.1"));
};

class HttpServer : public QObject {
    Q_OBJECT

public:
    // Listens on 127.0.0.1 at a port the system picks (or the given one); port() tells which.
    explicit HttpServer(Clock& clock = Clock::system(), quint16 port = 0, QObject* parent = nullptr);
    // Speaks https with the identity given.
    HttpServer(const TlsIdentity& tls, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~HttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" ("https://..." for a TLS server)
    QString origin() const;
    // The origin followed by path.
    QString url(const QString& path) const;

    // The handler of one path (exact match, any method); replaces an earlier one.
    void handle(const QString& path, Handler handler);
    // Queues a reply for the next request of a path; scripted replies go before the path's handler.
    void enqueue(const QString& path, HttpReply reply);
    // Called for paths without handler or script; answers 404 by default.
    void setFallback(Handler handler);

    const QList<HttpRequest>& requests() const { return _requests; }
    // Requests received for a path.
    QList<HttpRequest> requestsTo(const QString& path) const;
    int countTo(const QString& path) const { return static_cast<int>(requestsTo(path).size()); }
    // Client connections still open (a client that cancels a transfer closes its connection).
    int openConnections() const { return static_cast<int>(_connections.size()); }
    void clearRequests() { _requests.clear(); }

    // Stops listening and closes every connection.
    void close();

signals:
    void requestReceived(const korvel::standin::HttpRequest& request);

private:
    class Connection;

    void listen(quint16 port);
    HttpReply replyFor(const HttpRequest& request);

    Clock& _clock;
    QTcpServer* _server; // owned (child)
    bool _tls = false;
    std::map<QString, Handler> _handlers;
    std::map<QString, QList<HttpReply>> _scripts;
    Handler _fallback;
    QList<HttpRequest> _requests;
    QList<Connection*> _connections; // owned (children)
};

// A port on 127.0.0.1 that is held but never listened on: connections to it are refused, and no other socket can
// bind it while this object lives, so "nobody listens there" stays true for the whole test.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString origin() const;

private:
    std::unique_ptr<QTcpSocket> _socket;
};

} // namespace korvel::standin
