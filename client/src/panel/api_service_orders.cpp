// Orders, payment methods, checkout, top-up orders and coupons in both panel families.

#include "models/constants.h"
#include "panel/api_retry_policy.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"

namespace korvel::panel {
namespace {

// Creates, lists, checks, cancels and pays orders, and checks coupons, against whichever panel
// family is in use. Most methods pair a Tessiv call with a classic one and let runOperation carry
// them out under a PanelOperation with its texts. The classic side builds a request with classic
// or form, sends most of them through classicRequest with a reply rule, and then reads the data
// field. createOrder maps its failures itself, and the methods named for Tessiv call that panel
// directly. Calls that create or cancel an order emit ordersChanged once they have succeeded.
bool hasValue(const Json& body, const char* key)
{
    return body.is_object() && body.contains(key) && !body[key].is_null();
}

RequestOptions classic(const QString& method, const QString& path, StatusAcceptance acceptance)
{
    RequestOptions request;
    request.method = method;
    request.path = path;
    request.acceptance = acceptance;
    return request;
}

// The mutating flag adds the no-retry mark, so that a request whose reply was lost is not sent
// again and cannot create a second order. Creating orders and checkout pass true; cancelling and
// the coupon check pass false.
RequestOptions form(const QString& path, Json fields, bool mutating)
{
    RequestOptions request = formPost(path, std::move(fields));
    if (mutating) {
        request.extra.insert(kNoRetry, true);
    }
    return request;
}

ClassicReplyRule rule(ClassicReplyRule::Variant variant, const QString& serverError)
{
    return ClassicReplyRule{variant, serverError};
}

// The order creation's own mapping: a transport failure shows the panel's message when its reply carries one, or
// asks to check the network; everything else goes through the usual mapping.
std::exception_ptr createOrderFailure(std::exception_ptr failure)
{
    // Throwing the stored exception again is the way to tell its type. The pointer must not be
    // null, which createOrder ensures by calling this only after a catch.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
        // A transport failure may have no response at all, so that is tested before its body is
        // read.
        if (f.response() && f.response()->data.is_object() && hasValue(f.response()->data, "message")) {
            const QString message = jsonValueText(f.response()->data["message"]);
            if (!message.isEmpty()) {
                return std::make_exception_ptr(MessageError(message));
            }
        }
        // Also reached when there was a reply but its message was missing or empty.
        return std::make_exception_ptr(MessageError(texts().createOrderFailedNetwork()));
    } catch (...) {
        return ApiService::handleError(std::current_exception(), texts().createOrderFailed());
    }
}

} // namespace

// Builds the Origin and Referer headers for the classic checkout from the panel's base URL, or
// none if that URL is empty, malformed, or lacks a scheme or host. Path and query are left out:
// the origin is scheme, host and any unusual port, and the referer is the same with a slash at the
// end.
HttpHeaders ApiService::checkoutContextHeaders() const
{
    // The client's own base URL stands in only when no current one is set; a current one that is
    // set but blank gives no headers.
    QString base = currentApiBaseUrl().value_or(_http->options().baseUrl).trimmed();
    if (base.isEmpty()) {
        return {};
    }
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return {};
    }
    QString origin = url.scheme() + QStringLiteral("://") + url.host();
    // The port is written only if it is not the scheme's default: https on 443 leaves it out,
    // https on 8443 adds ":8443". For other schemes the default is -1, so an explicit port is
    // kept. QUrl also gives -1 when the URL names no port.
    const int defaultPort = url.scheme() == u"https" ? 443 : (url.scheme() == u"http" ? 80 : -1);
    if (url.port() != -1 && url.port() != defaultPort) {
        origin += u':' + QString::number(url.port());
    }
    return {{"Origin", origin.toUtf8()}, {"Referer", (origin + u'/').toUtf8()}};
}

QCoro::Task<OrderResponse> ApiService::fetchOrders()
{
    std::function<QCoro::Task<OrderResponse>()> tessiv = [this] { return tessivHttp().fetchOrders(); };
    std::function<QCoro::Task<OrderResponse>()> classicCall = [this]() -> QCoro::Task<OrderResponse> {
        RequestOptions request =
            classic(QStringLiteral("GET"), QStringLiteral("/user/order/fetch"), StatusAcceptance::success);
        const ClassicReplyRule replyRule =
            rule(ClassicReplyRule::Variant::message, texts().getOrderDataFailedServerError());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        // The record is read from the whole body here, whereas the order detail is read from the
        // data field.
        co_return readRecord<OrderResponse>(body);
    };
    // The not-logged-in text comes first and the general failure text second. Swapping them would
    // still compile and show the wrong words.
    const PanelOperation operation{texts().notLoggedInCannotGetOrder(), texts().getOrderDataFailed()};
    // Awaited here rather than returned, so that both calls stay alive in this frame; the classic
    // coroutine reads its captures from the call object while it runs.
    const OrderResponse orders = co_await runOperation(operation, tessiv, classicCall);
    co_return orders;
}

QCoro::Task<OrderDetail> ApiService::fetchOrderDetail(QString tradeNo)
{
    std::function<QCoro::Task<OrderDetail>()> tessiv = [this, tradeNo] {
        return tessivHttp().fetchOrderDetail(tradeNo);
    };
    std::function<QCoro::Task<OrderDetail>()> classicCall = [this, tradeNo]() -> QCoro::Task<OrderDetail> {
        RequestOptions request =
            classic(QStringLiteral("GET"), QStringLiteral("/user/order/detail"), StatusAcceptance::any);
        request.query = {{QStringLiteral("trade_no"), tradeNo}};
        const QString serverError = texts().getOrderDetailFailedServerError();
        const ClassicReplyRule replyRule = rule(ClassicReplyRule::Variant::messageWithStatus, serverError);
        const Json body = co_await classicRequest(std::move(request), replyRule);
        // An order that is missing, null or a list is refused with the same text the reply rule
        // was given, before the record reader sees it.
        if (!body["data"].is_object()) {
            throw MessageError(serverError);
        }
        co_return readRecord<OrderDetail>(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotGetOrderDetail(), texts().getOrderDetailFailed()};
    const OrderDetail detail = co_await runOperation(operation, tessiv, classicCall);
    co_return detail;
}

// Creates a plan order and returns its number. It does not use runOperation, because failures here
// need createOrderFailure's mapping; so it checks the token and picks the panel family itself.
// ordersChanged is emitted in each branch after the panel has answered.
QCoro::Task<QString> ApiService::createOrder(qint64 planId, QString period, std::optional<QString> couponCode)
{
    std::exception_ptr failure;
    try {
        if (!getToken()) {
            throw MessageError(texts().notLoggedInCannotCreateOrder());
        }
        if (isTessiv()) {
            const QString orderNo = co_await tessivHttp().createOrder(planId, period, couponCode);
            emit ordersChanged();
            co_return orderNo;
        }
        // All fields go out as text, the plan id too: plan 7 is sent as "7". A missing coupon is
        // sent as an empty string, not left out.
        RequestOptions request = form(QStringLiteral("/user/order/save"),
                                      Json{{"period", period.toStdString()},
                                           {"plan_id", QString::number(planId).toStdString()},
                                           {"coupon_code", couponCode.value_or(QString()).toStdString()}},
                                      true);
        const ClassicReplyRule replyRule =
            rule(ClassicReplyRule::Variant::messageWithStatus, texts().createOrderFailedServerError());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        const QString tradeNo = jsonValueText(body["data"]);
        emit ordersChanged();
        co_return tradeNo;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every path through the try block returns or throws, so this line is reached only with a
    // failure set.
    std::rethrow_exception(createOrderFailure(failure));
}

QCoro::Task<bool> ApiService::cancelOrder(QString tradeNo)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, tradeNo] { return tessivHttp().cancelOrder(tradeNo); };
    std::function<QCoro::Task<bool>()> classicCall = [this, tradeNo]() -> QCoro::Task<bool> {
        RequestOptions request =
            form(QStringLiteral("/user/order/cancel"), Json{{"trade_no", tradeNo.toStdString()}}, false);
        const ClassicReplyRule replyRule = rule(ClassicReplyRule::Variant::message, texts().cancelOrderFailed());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        const Json& data = body["data"];
        // The reply may say yes in three forms. A boolean is taken as it is, a string counts only
        // if it reads "true" in any letter case, and an integer counts if it is not 0. So "TRUE"
        // and 1 mean cancelled, while "1", null and 1.5 do not.
        if (data.is_boolean()) {
            co_return data.get<bool>();
        }
        if (data.is_string()) {
            co_return qstr(data).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        }
        co_return data.is_number_integer() && data.get<qint64>() != 0;
    };
    const PanelOperation operation{texts().notLoggedInCannotCancelOrder(), texts().cancelOrderFailed()};
    const bool cancelled = co_await runOperation(operation, tessiv, classicCall);
    // A refused cancel returns false without a signal, since the orders have not changed.
    if (cancelled) {
        emit ordersChanged();
    }
    co_return cancelled;
}

QCoro::Task<qint64> ApiService::checkOrderStatus(QString tradeNo)
{
    std::function<QCoro::Task<qint64>()> tessiv = [this, tradeNo] { return tessivHttp().checkOrderStatus(tradeNo); };
    std::function<QCoro::Task<qint64>()> classicCall = [this, tradeNo]() -> QCoro::Task<qint64> {
        RequestOptions request =
            classic(QStringLiteral("GET"), QStringLiteral("/user/order/check"), StatusAcceptance::success);
        request.query = {{QStringLiteral("trade_no"), tradeNo}};
        const ClassicReplyRule replyRule =
            rule(ClassicReplyRule::Variant::message, texts().checkOrderStatusFailedServerError());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        const Json& data = body["data"];
        if (data.is_number_integer()) {
            co_return data.get<qint64>();
        }
        // A status sent as text is read as a number, so " 3 " gives 3. Text that is not a number
        // gives 0, which a caller cannot tell from a real 0.
        co_return jsonValueText(data).trimmed().toLongLong();
    };
    const PanelOperation operation{texts().notLoggedInCannotCheckOrderStatus(), texts().checkOrderStatusFailed()};
    const qint64 status = co_await runOperation(operation, tessiv, classicCall);
    co_return status;
}

QCoro::Task<QList<PaymentMethod>> ApiService::fetchPaymentMethods()
{
    std::function<QCoro::Task<QList<PaymentMethod>>()> tessiv = [this] { return tessivHttp().fetchPaymentMethods(); };
    std::function<QCoro::Task<QList<PaymentMethod>>()> classicCall = [this]() -> QCoro::Task<QList<PaymentMethod>> {
        RequestOptions request =
            classic(QStringLiteral("GET"), QStringLiteral("/user/order/getPaymentMethod"), StatusAcceptance::any);
        request.contentType = kFormContentType;
        const QString serverError = texts().getPaymentMethodFailedServerError();
        const ClassicReplyRule replyRule = rule(ClassicReplyRule::Variant::messageWithStatus, serverError);
        const Json body = co_await classicRequest(std::move(request), replyRule);
        if (!body["data"].is_array()) {
            throw MessageError(serverError);
        }
        QList<PaymentMethod> methods;
        for (const Json& row : body["data"]) {
            // Rows are not skipped: one that the record reader rejects fails the whole list.
            methods.append(readRecord<PaymentMethod>(row));
        }
        co_return methods;
    };
    const PanelOperation operation{texts().notLoggedInCannotGetPaymentMethod(), texts().getPaymentMethodFailed()};
    const QList<PaymentMethod> methods = co_await runOperation(operation, tessiv, classicCall);
    co_return methods;
}

// Checks out an existing order and returns a map with type and data. The Tessiv call takes the
// trade number and the current base URL but not the payment method id; the classic call sends the
// id as text in the method field.
QCoro::Task<Json> ApiService::submitPayment(QString tradeNo, qint64 paymentMethodId)
{
    std::function<QCoro::Task<Json>()> tessiv = [this, tradeNo] {
        return tessivHttp().submitPayment(tradeNo, currentApiBaseUrl().value_or(QString()));
    };
    std::function<QCoro::Task<Json>()> classicCall = [this, tradeNo, paymentMethodId]() -> QCoro::Task<Json> {
        RequestOptions request =
            form(QStringLiteral("/user/order/checkout"),
                 Json{{"trade_no", tradeNo.toStdString()}, {"method", QString::number(paymentMethodId).toStdString()}},
                 true);
        // Held in a local so that the entries walked in the loop belong to an object that outlives
        // it.
        const HttpHeaders context = checkoutContextHeaders();
        for (const auto& [name, value] : context.entries()) {
            request.headers.set(name, value);
        }
        const ClassicReplyRule replyRule =
            rule(ClassicReplyRule::Variant::messageWithStatus, texts().submitPaymentFailedServerError());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        // The type falls back to 1 when it is missing or unreadable: 0 stays 0, "2" gives 2, and
        // "abc" or null gives 1.
        qint64 type = 1;
        // The fallback value is a temporary, but binding it to the const reference keeps it alive
        // through both branches.
        if (const Json& t = body.contains("type") ? body["type"] : Json(); t.is_number_integer()) {
            type = t.get<qint64>();
        } else if (t.is_string()) {
            bool ok = false;
            const qint64 parsed = qstr(t).toLongLong(&ok);
            type = ok ? parsed : 1;
        }
        // Both fields are set whatever the panel sent: type as a number, data as text.
        co_return Json{{"type", type}, {"data", jsonValueText(body["data"]).toStdString()}};
    };
    const PanelOperation operation{texts().notLoggedInCannotSubmitPayment(), texts().submitPaymentFailed()};
    const Json checkout = co_await runOperation(operation, tessiv, classicCall);
    co_return checkout;
}

// Creates a top-up order and returns its number. Of the Tessiv result only the order number is
// kept; createTessivBalanceRechargeOrder hands back the whole result.
QCoro::Task<QString> ApiService::createBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId)
{
    std::function<QCoro::Task<QString>()> tessiv = [this, amountCents, paymentMethodId]() -> QCoro::Task<QString> {
        const TessivOrderResult result = co_await tessivHttp().createBalanceRechargeOrder(amountCents, paymentMethodId);
        co_return result.orderNo;
    };
    std::function<QCoro::Task<QString>()> classicCall = [this, amountCents]() -> QCoro::Task<QString> {
        // The classic panel takes the payment method only at checkout.
        RequestOptions request = form(QStringLiteral("/user/order/save"),
                                      Json{{"period", "deposit"},
                                           {"deposit_amount", QString::number(amountCents).toStdString()},
                                           {"plan_id", "0"}},
                                      true);
        const ClassicReplyRule replyRule =
            rule(ClassicReplyRule::Variant::messageWithStatus, texts().createOrderFailedServerError());
        const Json body = co_await classicRequest(std::move(request), replyRule);
        co_return jsonValueText(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotCreateOrder(), texts().createOrderFailed()};
    const QString tradeNo = co_await runOperation(operation, tessiv, classicCall);
    // One signal serves both families; it is not reached if the operation throws.
    emit ordersChanged();
    co_return tradeNo;
}

// Tests the token but not the panel family, so the caller has to know that the panel is Tessiv.
// Without runOperation, a failure of the call reaches the caller as it was thrown.
QCoro::Task<TessivOrderResult> ApiService::createTessivBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId)
{
    if (!getToken()) {
        throw MessageError(texts().notLoggedInCannotCreateOrder());
    }
    const TessivOrderResult result = co_await tessivHttp().createBalanceRechargeOrder(amountCents, paymentMethodId);
    emit ordersChanged();
    co_return result;
}

QCoro::Task<TessivOrderResult> ApiService::createTessivPlanOrderWithPayment(std::optional<QString> couponCode,
                                                                            qint64 paymentMethodId, QString period,
                                                                            qint64 planId,
                                                                            std::optional<qint64> quantity)
{
    if (!getToken()) {
        throw MessageError(texts().notLoggedInCannotCreateOrder());
    }
    // Order and payment method go out in one call here, where the classic panel needs createOrder
    // and then submitPayment. As with the top-up above, failures are not mapped.
    const TessivOrderResult result =
        co_await tessivHttp().purchasePlanWithPayment(couponCode, paymentMethodId, period, planId, quantity);
    emit ordersChanged();
    co_return result;
}

QCoro::Task<TessivOrderPre> ApiService::previewTessivOrder(std::optional<QString> couponCode, qint64 quantity,
                                                           qint64 planId)
{
    // Calling this on a classic panel is a mistake in the program, so it gets a StateError with a
    // fixed text instead of one from the translated texts.
    if (!isTessiv()) {
        throw StateError(QStringLiteral("The order preview is only for the Tessiv panel"));
    }
    const TessivOrderPre pre = co_await tessivHttp().previewOrder(couponCode, quantity, planId);
    co_return pre;
}

QCoro::Task<Json> ApiService::checkCoupon(QString code, qint64 planId)
{
    std::function<QCoro::Task<Json>()> tessiv = [this, code, planId] { return tessivHttp().checkCoupon(code, planId); };
    std::function<QCoro::Task<Json>()> classicCall = [this, code, planId]() -> QCoro::Task<Json> {
        RequestOptions request =
            form(QStringLiteral("/user/coupon/check"),
                 Json{{"code", code.toStdString()}, {"plan_id", QString::number(planId).toStdString()}}, false);
        // Sent straight through the client instead of classicRequest, so the checks a reply rule
        // would cover are written out below.
        const HttpResponse response = co_await _http->fetch(std::move(request));
        const Json& body = response.data;
        if (!body.is_object()) {
            throw TypeError(QStringLiteral("the coupon reply is not a JSON object"));
        }
        // Tested before the status, so that the panel's reason for refusing a coupon is shown
        // rather than the general text. A message that comes with data is ignored.
        if (hasValue(body, "message") && !hasValue(body, "data")) {
            throw MessageError(jsonValueText(body["message"]));
        }
        if (response.statusCode == 200 && body["data"].is_object()) {
            co_return body["data"];
        }
        throw MessageError(texts().checkCouponFailedServerError());
    };
    const PanelOperation operation{texts().notLoggedInCannotCheckCoupon(), texts().checkCouponFailed()};
    const Json coupon = co_await runOperation(operation, tessiv, classicCall);
    co_return coupon;
}

} // namespace korvel::panel
