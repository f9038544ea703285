#pragma once

// A stand-in panel on 127.0.0.1: the classic API under "/api/v1" or the Tessiv API under "/v1/", with the probe
// route of its family answering as a live panel does. Tests script the rest per path, relative to the API root
// as the client writes it ("/user/info", "public/order/list").

#include "enum/panel_enum.h"
#include "http_server/http_server.h"

namespace korvel::standin {

class PanelServer : public HttpServer {
    Q_OBJECT

public:
    explicit PanelServer(PanelKind kind, Clock& clock = Clock::system(), QObject* parent = nullptr);

    PanelKind kind() const { return _kind; }
    // The API root the client uses: origin + "/api/v1" or origin + "/v1/".
    QString apiBase() const;
    // The server path of an API path.
    QString apiPath(const QString& path) const;

    void handleApi(const QString& path, Handler handler) { handle(apiPath(path), std::move(handler)); }
    void enqueueApi(const QString& path, HttpReply reply) { enqueue(apiPath(path), std::move(reply)); }
    QList<HttpRequest> apiRequests(const QString& path) const { return requestsTo(apiPath(path)); }

    // {"data": data}
    static HttpReply classicOk(const Json& data, int status = 200);
    // {"message": message}
    static HttpReply classicFailure(const QString& message, int status = 200);
    // {"code": code, "data": data, "message": message}; data or message left out when null or empty.
    static HttpReply tessivEnvelope(const Json& code, const Json& data, const QString& message = {}, int status = 200);

private:
    PanelKind _kind;
};

} // namespace korvel::standin
