/*
 * Adds a panel family to the plain HTTP server: it puts API paths under the family's root, answers
 * the family's probe route from construction on, and builds the reply bodies that the route
 * helpers use.
 */
#include "panel_server/panel_server.h"

namespace korvel::standin {

PanelServer::PanelServer(PanelKind kind, Clock& clock, QObject* parent) : HttpServer(clock, 0, parent), _kind(kind)
{
    // handleApi reaches _kind through apiPath, so this has to run after the member is initialised.
    if (kind == PanelKind::tessiv) {
        handleApi(QStringLiteral("common/site/config"), [](const HttpRequest&) {
            return tessivEnvelope(0, Json{{"site_name", "Stand-in"}, {"currency_symbol", "$"}});
        });
    } else {
        handleApi(QStringLiteral("/guest/comm/config"), [](const HttpRequest&) {
            return classicOk(Json{{"is_email_verify", 0}, {"app_description", "Stand-in"}});
        });
    }
}

QString PanelServer::apiBase() const
{
    // The ending slash differs because clients append "public/order/list" on Tessiv but
    // "/user/info" on the classic panel.
    return origin() + (_kind == PanelKind::tessiv ? QStringLiteral("/v1/") : QStringLiteral("/api/v1"));
}

QString PanelServer::apiPath(const QString& path) const
{
    const QString root = _kind == PanelKind::tessiv ? QStringLiteral("/v1/") : QStringLiteral("/api/v1/");
    QString relative = path;
    // Both "/user/info" and "user/info" become "/api/v1/user/info"; an empty path gives the bare
    // root.
    while (relative.startsWith(u'/')) {
        relative.remove(0, 1);
    }
    return root + relative;
}

// Null data is kept as "data": null here, while tessivEnvelope drops the field.
HttpReply PanelServer::classicOk(const Json& data, int status) { return HttpReply::json(Json{{"data", data}}, status); }

HttpReply PanelServer::classicFailure(const QString& message, int status)
{
    return HttpReply::json(Json{{"message", message.toStdString()}}, status);
}

HttpReply PanelServer::tessivEnvelope(const Json& code, const Json& data, const QString& message, int status)
{
    Json body{{"code", code}};
    if (!data.is_null()) {
        body["data"] = data;
    }
    if (!message.isEmpty()) {
        body["message"] = message.toStdString();
    }
    return HttpReply::json(body, status);
}

} // namespace korvel::standin
