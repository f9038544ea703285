/*
 * Answers HTTP/1.1 requests on the loopback address with replies prepared beforehand and logs what
 * came in. Each accepted socket gets a Connection, which buffers bytes, cuts out one complete
 * request, logs it on the server, asks replyFor for a reply and writes that at once or after a
 * delay on the server's clock. Connections share the server's log, scripts and handlers, so a
 * reply must be set up before its request is parsed. The rest makes a self-signed TLS identity and
 * holds a port that refuses connections.
 */
#include "http_server/http_server.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace korvel::standin {
namespace {

constexpr qint64 kChunkSize = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (sameName(entry.first, name)) {
            return true;
        }
    }
    return false;
}

Json HttpRequest::json() const
{
    if (body.isEmpty()) {
        return nullptr;
    }
    return Json::parse(body.toStdString(), nullptr, false);
}

QUrlQuery HttpRequest::form() const
{
    QByteArray text = body;
    // A form writes a blank as '+', which QUrlQuery leaves alone. Replacing it before parsing
    // keeps an escaped plus distinct: "a+b%2Bc" becomes "a b%2Bc", whose %2B is still encoded.
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

HttpReply HttpReply::json(const Json& body, int status)
{
    HttpReply reply;
    reply.status = status;
    reply.body = dumpJsonBytes(body);
    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    return reply;
}

HttpReply HttpReply::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
    return reply;
}

HttpReply HttpReply::stream(const QByteArray& piece, qint64 everyMs)
{
    HttpReply reply = text(piece);
    reply.framing = Framing::chunked;
    reply.endless = true;
    reply.streamEveryMs = everyMs;
    return reply;
}

HttpReply HttpReply::dropped()
{
    HttpReply reply;
    reply.drop = true;
    return reply;
}

HttpReply& HttpReply::header(const QByteArray& name, const QByteArray& value)
{
    headers.append(std::pair<QByteArray, QByteArray>(name, value));
    return *this;
}

HttpReply& HttpReply::delayed(qint64 ms)
{
    delayMs = ms;
    return *this;
}

// One client connection: reads requests one at a time and answers each before reading the next.
class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer* server, QTcpSocket* socket) : QObject(server), _server(server), _socket(socket)
    {
        // The accepted socket starts as the listening server's child; moving it here ties its life
        // to this connection's.
        _socket->setParent(this);
        connect(_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(_socket, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(_socket, &QTcpSocket::bytesWritten, this, [this] {
            // Refills an unpaced endless reply once less than 64 KiB waits, so the client's
            // reading speed sets the pace and the backlog stays bounded. _piece is empty for
            // ordinary replies, and a paced stream holds its timer in _pending, so neither writes
            // here.
            if (!_piece.isEmpty() && !_pending && _socket->bytesToWrite() < kChunkSize) {
                _socket->write(_piece);
            }
        });
    }

    void finish()
    {
        // abort() in closeNow() can emit disconnected and so run this before closeNow() calls it
        // again; the flag makes the second call a no-op.
        if (_finished) {
            return;
        }
        _finished = true;
        _pending.reset();
        _server->_connections.removeOne(this);
        // Deferred because this can run inside one of the socket's own signals, and the socket is
        // a child that dies with this object.
        deleteLater();
    }

    void closeNow()
    {
        _socket->abort();
        finish();
    }

private:
    void readMore()
    {
        _in.append(_socket->readAll());
        parse();
    }

    void parse()
    {
        // _busy holds pipelined requests in the buffer until the current one is answered, which
        // keeps replies in request order.
        while (!_busy && !_finished) {
            const qsizetype end = _in.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = _in.left(end).split('\n');
            qint64 length = 0;
            HttpRequest request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = QString::fromLatin1(first.value(0));
            request.target = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (sameName(name, "Content-Length")) {
                    length = value.toLongLong();
                }
            }
            // Nothing leaves the buffer until the body is whole; the head is parsed again on the
            // next read. A head ending at 100 with a Content-Length of 20 needs 124 bytes, 4 of
            // them the separator. Without that header the length is 0 and the body empty.
            if (_in.size() < end + 4 + length) {
                return;
            }
            request.body = _in.mid(end + 4, length);
            _in.remove(0, end + 4 + length);

            QUrl url(request.target);
            request.viaProxy = !url.scheme().isEmpty();
            if (!request.viaProxy) {
                url = QUrl(QStringLiteral("http://127.0.0.1") + request.target);
            }
            request.path = url.path();
            request.query = QUrlQuery(url);
            request.receivedAtMs = _server->_clock.nowMs();
            _keepAlive = !sameName(request.header("Connection"), "close");

            // Logged and announced before the reply is chosen, so a directly connected slot sees
            // the request in the log and can still enqueue the reply for it.
            _server->_requests.append(request);
            emit _server->requestReceived(request);
            HttpReply reply = _server->replyFor(request);
            _busy = true;
            if (reply.delayMs > 0) {
                _pending = _server->_clock.schedule(reply.delayMs, [this, reply] { answer(reply); });
            } else {
                answer(reply);
            }
        }
    }

    void answer(const HttpReply& reply)
    {
        if (reply.drop) {
            _socket->disconnectFromHost();
            return;
        }
        // A cut body, or one with neither length nor chunk framing, ends by closing, whatever the
        // client asked for.
        const bool closeAfter =
            !_keepAlive || reply.cutAfterBodyBytes || reply.framing == HttpReply::Framing::closeDelimited;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        switch (reply.framing) {
        case HttpReply::Framing::contentLength:
            // The length is that of the whole body even when it will be cut: 1000 bytes cut at 300
            // still declare 1000, so the client can notice the loss. A declaredLength goes out as
            // given, whatever the body's size.
            head += "Content-Length: " + QByteArray::number(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
            break;
        case HttpReply::Framing::chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case HttpReply::Framing::closeDelimited:
            break;
        }
        if (closeAfter) {
            head += "Connection: close\r\n";
        }
        head += "\r\n";
        _socket->write(head);
        if (reply.endless) {
            // Until the client goes: each piece once the last has left, or one per period of the server's clock.
            _piece = QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
            _pending.reset();
            if (reply.streamEveryMs > 0) {
                _pending = _server->_clock.every(reply.streamEveryMs, [this] { _socket->write(_piece); });
            } else {
                _socket->write(_piece);
            }
            // Returning with _busy set makes an endless reply the last on its connection; later
            // requests stay in the buffer.
            return;
        }

        QByteArray body = reply.body;
        if (reply.cutAfterBodyBytes) {
            body.truncate(*reply.cutAfterBodyBytes);
        }
        if (reply.framing == HttpReply::Framing::chunked) {
            // Sizes are written in hexadecimal: a body of 100000 bytes goes out as chunks marked
            // 10000 (65536 bytes) and 86a0 (34464).
            for (qsizetype at = 0; at < body.size(); at += kChunkSize) {
                const QByteArray chunk = body.mid(at, kChunkSize);
                _socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            }
            // The zero-size chunk marks a complete body, so a cut one must leave it out or the
            // client would take the short body as whole.
            if (!reply.cutAfterBodyBytes) {
                _socket->write("0\r\n\r\n");
            }
        } else {
            _socket->write(body);
        }
        if (closeAfter) {
            _socket->disconnectFromHost();
            return;
        }
        // Cleared before parse(), which does nothing while it is set. The call is needed because a
        // further request may already be buffered, with no new readyRead to announce it.
        _busy = false;
        _pending.reset();
        parse();
    }

    HttpServer* _server;
    QTcpSocket* _socket; // owned (child)
    QByteArray _in;
    bool _busy = false;
    bool _keepAlive = true;
    bool _finished = false;
    std::unique_ptr<TimerHandle> _pending;
    QByteArray _piece; // what an endless reply sends again and again, chunk-framed
};

TlsIdentity TlsIdentity::selfSigned(const QString& commonName)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    // name points into the certificate, so the entry added above is already its subject. Signing
    // comes last because the signature covers the fields set before it.
    X509_set_issuer_name(cert.get(), name);
    X509_sign(cert.get(), key.get(), EVP_sha256());

    auto pem = [](auto write) {
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        write(bio.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return QByteArray(data, size);
    };
    const QByteArray certPem = pem([&](BIO* b) { PEM_write_bio_X509(b, cert.get()); });
    const QByteArray keyPem =
        pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return {QSslCertificate(certPem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}

HttpServer::HttpServer(Clock& clock, quint16 port, QObject* parent)
    : QObject(parent), _clock(clock), _server(new QTcpServer(this))
{
    listen(port);
}

HttpServer::HttpServer(const TlsIdentity& tls, Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _tls(true)
{
    auto* server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(tls.certificate);
    configuration.setPrivateKey(tls.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    _server = server;
    listen(0);
}

void HttpServer::listen(quint16 port)
{
    _fallback = [](const HttpRequest&) { return HttpReply::json(Json{{"message", "not found"}}, 404); };
    connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting sockets, so the queue is drained. For a
        // QSslServer the signal comes after the handshake, so a Connection reads plain HTTP in
        // both variants.
        while (QTcpSocket* socket = _server->nextPendingConnection()) {
            _connections.append(new Connection(this, socket));
        }
    });
    _server->listen(QHostAddress::LocalHost, port);
}

// Connections must finish while the members still exist, because finish() edits _connections;
// QObject would otherwise delete the children after those are gone.
HttpServer::~HttpServer() { close(); }

quint16 HttpServer::port() const { return _server->serverPort(); }

QString HttpServer::origin() const
{
    return (_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port());
}

QString HttpServer::url(const QString& path) const { return origin() + path; }

void HttpServer::handle(const QString& path, Handler handler) { _handlers[path] = std::move(handler); }

void HttpServer::enqueue(const QString& path, HttpReply reply) { _scripts[path].append(std::move(reply)); }

void HttpServer::setFallback(Handler handler) { _fallback = std::move(handler); }

QList<HttpRequest> HttpServer::requestsTo(const QString& path) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest& r : _requests) {
        if (r.path == path) {
            matching.append(r);
        }
    }
    return matching;
}

void HttpServer::close()
{
    _server->close();
    // A copy, because closeNow() removes each connection from _connections during the loop.
    const QList<Connection*> open = _connections;
    for (Connection* c : open) {
        c->closeNow();
    }
}

RefusingPort::RefusingPort() : _socket(std::make_unique<QTcpSocket>())
{
    // Bound without listening: the system answers a connection with a reset. Not shared, so nobody else binds it.
    if (!_socket->bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress)) {
        qFatal("RefusingPort: cannot bind 127.0.0.1: %s", qPrintable(_socket->errorString()));
    }
}

RefusingPort::~RefusingPort() = default;

quint16 RefusingPort::port() const { return _socket->localPort(); }

QString RefusingPort::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// Takes one scripted reply per request, then turns to the path's handler and last to _fallback. A
// used-up script leaves an empty list in the map, hence the isEmpty() test. With one reply queued
// and a handler set, the first request gets the reply and the second the handler's.
HttpReply HttpServer::replyFor(const HttpRequest& request)
{
    if (auto script = _scripts.find(request.path); script != _scripts.end() && !script->second.isEmpty()) {
        return script->second.takeFirst();
    }
    if (auto handler = _handlers.find(request.path); handler != _handlers.end()) {
        return handler->second(request);
    }
    return _fallback(request);
}

} // namespace korvel::standin
