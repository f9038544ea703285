#pragma once

// Canned answers of the stand-in panels for the commerce, support, referral and notice operations, in the shape of
// either family: a route by operation, its answer with data, and its refusal with the panel's message.

#include "panel_server/panel_server.h"

namespace korvel::standin {

enum class CommerceRoute {
    notices,
    withdrawConfig,
    orders,
    orderDetail,
    createOrder,
    cancelOrder,
    orderStatus,
    paymentMethods,
    checkout,
    rechargeOrder,
    coupon,
    withdraw,
    transfer,
    userInfo,
};

// The API path of the operation in the server's family ("/user/notice/fetch", "public/announcement/list").
QString commercePath(PanelKind kind, CommerceRoute route);

// {"data": data} for the classic panel, {"code": 200, "data": data} for Tessiv.
HttpReply commerceOk(PanelKind kind, const Json& data, int status = 200);
// The family's refusal: {"message"} for the classic panel, {"code": 400, "message"} for Tessiv.
HttpReply commerceRefusal(PanelKind kind, const QString& message, int status = 200);

// Queues the answer (or refusal) for the next request of the operation.
void serveCommerce(PanelServer& panel, CommerceRoute route, const Json& data);
void refuseCommerce(PanelServer& panel, CommerceRoute route, const QString& message, int status = 200);
QList<HttpRequest> commerceRequests(const PanelServer& panel, CommerceRoute route);

} // namespace korvel::standin
