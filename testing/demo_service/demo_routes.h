#pragma once

// The demo panel's routes, in three groups over one shared state, and the reply helpers they share. Replies take
// the classic panel's shapes: {"data": ...} on success, {"message": ...} on refusal, HTTP 403 "Unauthenticated"
// for a request without a live token.

#include "demo_service/demo_state.h"
#include "panel_server/panel_server.h"

namespace korvel::demo {

struct RouteContext {
    standin::PanelServer& panel;
    DemoState& state;
    Clock& clock;
};

using UserHandler = std::function<standin::HttpReply(const standin::HttpRequest&)>;

standin::HttpReply ok(const Json& data);
standin::HttpReply refuse(const QString& message, int status = 400);
// A request field from form fields, else from a JSON body; empty when absent.
QString field(const standin::HttpRequest& request, const char* name);
qint64 nowSecs(const Clock& clock);
// Serves an API path for the signed-in account only.
void handleUser(const RouteContext& context, const QString& path, UserHandler handler);

void installAccountRoutes(const RouteContext& context);
void installCommerceRoutes(const RouteContext& context);
void installSupportRoutes(const RouteContext& context);

} // namespace korvel::demo
