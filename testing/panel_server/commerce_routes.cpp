/*
 * Turns a commerce operation into the path and reply shape of the panel's family, so that a test
 * can be written once for both. Unlike the account routes, nothing is computed from state:
 * serveCommerce and refuseCommerce queue a ready reply, which must be done before the client sends
 * the request. commerceRequests then looks up what arrived under the same path.
 */
#include "panel_server/commerce_routes.h"

namespace korvel::standin {

// Some operations share a path, and then they share queued replies and recorded requests too. On
// the classic panel createOrder and rechargeOrder both use "/user/order/save"; on Tessiv
// orderDetail pairs with orderStatus, and withdraw with transfer. Tests that mix such a pair must
// queue replies in request order.
QString commercePath(PanelKind kind, CommerceRoute route)
{
    const bool tessiv = kind == PanelKind::tessiv;
    const auto pick = [tessiv](const char* classic, const char* t) {
        return QString::fromLatin1(tessiv ? t : classic);
    };
    switch (route) {
    case CommerceRoute::notices:
        return pick("/user/notice/fetch", "public/announcement/list");
    case CommerceRoute::withdrawConfig:
        return pick("/user/comm/config", "common/site/config");
    case CommerceRoute::orders:
        return pick("/user/order/fetch", "public/order/list");
    case CommerceRoute::orderDetail:
        return pick("/user/order/detail", "public/order/detail");
    case CommerceRoute::createOrder:
        return pick("/user/order/save", "public/order/purchase");
    case CommerceRoute::cancelOrder:
        return pick("/user/order/cancel", "public/order/close");
    case CommerceRoute::orderStatus:
        return pick("/user/order/check", "public/order/detail");
    case CommerceRoute::paymentMethods:
        return pick("/user/order/getPaymentMethod", "public/portal/payment-method");
    case CommerceRoute::checkout:
        return pick("/user/order/checkout", "public/portal/order/checkout");
    case CommerceRoute::rechargeOrder:
        return pick("/user/order/save", "public/order/recharge");
    case CommerceRoute::coupon:
        return pick("/user/coupon/check", "public/user/coupon/check");
    case CommerceRoute::withdraw:
        return pick("/user/ticket/withdraw", "public/user/commission_withdraw");
    case CommerceRoute::transfer:
        return pick("/user/transfer", "public/user/commission_withdraw");
    case CommerceRoute::userInfo:
        return pick("/user/info", "public/user/info");
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new enumerator lacks a case.
    return {};
}

HttpReply commerceOk(PanelKind kind, const Json& data, int status)
{
    // The 200 is the code inside the Tessiv body; the HTTP status is the separate last argument.
    return kind == PanelKind::tessiv ? PanelServer::tessivEnvelope(200, data, {}, status)
                                     : PanelServer::classicOk(data, status);
}

HttpReply commerceRefusal(PanelKind kind, const QString& message, int status)
{
    // The null data is left out of the envelope, so a Tessiv refusal is {"code": 400, "message":
    // ...}, still over HTTP 200 unless the caller passes another status.
    return kind == PanelKind::tessiv ? PanelServer::tessivEnvelope(400, nullptr, message, status)
                                     : PanelServer::classicFailure(message, status);
}

void serveCommerce(PanelServer& panel, CommerceRoute route, const Json& data)
{
    panel.enqueueApi(commercePath(panel.kind(), route), commerceOk(panel.kind(), data));
}

void refuseCommerce(PanelServer& panel, CommerceRoute route, const QString& message, int status)
{
    panel.enqueueApi(commercePath(panel.kind(), route), commerceRefusal(panel.kind(), message, status));
}

QList<HttpRequest> commerceRequests(const PanelServer& panel, CommerceRoute route)
{
    return panel.apiRequests(commercePath(panel.kind(), route));
}

} // namespace korvel::standin
