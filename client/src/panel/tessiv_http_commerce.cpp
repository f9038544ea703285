// The Tessiv side of the panel's commerce, support, referral and notice operations.

#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_adapters.h"
#include "panel/tessiv_http.h"

#include <algorithm>

namespace korvel::panel {
namespace {

// Leaves the method at the RequestOptions default; the query stays empty unless the caller gives
// one.
RequestOptions get(const QString& path, QList<std::pair<QString, QString>> query = {})
{
    RequestOptions request = TessivHttp::jsonOpts();
    request.path = path;
    request.query = std::move(query);
    return request;
}

// The mutating flag selects the options that bar a replay. It is meant for requests whose
// repetition would do harm, such as a second order or a second withdrawal; the method can be
// changed for calls like closeTicket().
RequestOptions post(const QString& path, Json body, bool mutating, const QString& method = QStringLiteral("POST"))
{
    RequestOptions request = mutating ? TessivHttp::mutatingJsonOpts() : TessivHttp::jsonOpts();
    request.method = method;
    request.path = path;
    request.data = std::move(body);
    return request;
}

// The envelope's failure text, else fallback.
QString failureOr(const Json& body, const QString& fallback)
{
    return TessivAdapters::failureMessage(body).value_or(fallback);
}

bool hasValue(const Json& body, const char* key)
{
    // The order of the tests matters: contains() makes the const lookup after it valid. A body
    // that is a list, a text or null simply has no value.
    return body.is_object() && body.contains(key) && !body[key].is_null();
}

// An object body whose "message" is set while its "data" is null fails with that message as it stands.
void checkMessageWithoutData(const Json& body)
{
    // Runs whatever the status is, so callers use it before their own status test to let the
    // panel's reason win. {"message": "Expired", "data": null} throws "Expired"; with data present
    // the message is ignored.
    if (hasValue(body, "message") && !hasValue(body, "data")) {
        throw MessageError(jsonValueText(body["message"]));
    }
}

// A write the panel answers in an envelope: status 200 and an ok envelope is success; a refusal fails with the
// panel's text, and anything else with failedText.
void requireAccepted(const HttpResponse& response, const QString& failedText)
{
    const Json& body = response.data;
    // Data is not looked at, so an ok envelope with null data is a success. The operations built
    // on this either return true or throw.
    if (response.statusCode == 200 && body.is_object() && TessivAdapters::isOkEnvelope(body)) {
        return;
    }
    throw MessageError(failureOr(body, failedText));
}

// The order number of a reply that made an order.
QString orderNoFromResponse(const HttpResponse& response)
{
    const Json& body = response.data;
    const QString serverError = texts().createOrderFailedServerError();
    if (!body.is_object()) {
        throw MessageError(serverError);
    }
    // A body with neither key has no message (a const lookup of a missing key is undefined).
    const Json& message = hasValue(body, "message") ? body["message"] : jsonField(body, "msg");
    const QString m = message.is_null() ? QString() : jsonValueText(message);
    const Json data = body.contains("data") ? body["data"] : Json();
    // The message counts as a refusal only without usable data: {"message": "Sold out", "data":
    // false} throws "Sold out", while a message beside an order number is ignored.
    if (!m.isEmpty() && (data.is_null() || data == false)) {
        throw MessageError(m);
    }
    if (response.statusCode == 200 && !data.is_null()) {
        // The number comes in two forms: {"data": {"order_no": "A17"}} and the bare {"data":
        // "A17"} both give "A17".
        if (data.is_object() && hasValue(data, "order_no")) {
            const QString orderNo = jsonValueText(data["order_no"]);
            if (!orderNo.isEmpty()) {
                return orderNo;
            }
        }
        const QString text = jsonValueText(data);
        // An empty text or the word null is no order number and must not reach the caller as one.
        if (!text.isEmpty() && text != u"null") {
            return text;
        }
    }
    throw MessageError(serverError);
}

} // namespace

QCoro::Task<QList<Json>> TessivHttp::fetchNotices()
{
    // Only the first page is read, so at most the 50 notices that the panel puts there are asked
    // for.
    RequestOptions request =
        get(QStringLiteral("public/announcement/list"),
            {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("size"), QStringLiteral("50")}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // The status is the only test made here. The fallback text carries it, as in ": HTTP 503",
    // when the envelope gives no reason of its own.
    if (response.statusCode != 200) {
        throw MessageError(failureOr(response.data, texts().getNoticeFailedServerError() + QStringLiteral(": HTTP ")
                                                        + QString::number(response.statusCode)));
    }
    QList<Json> notices = TessivAdapters::announcementRowsFromEnvelope(response.data);
    // Newest first. The sort is stable, so notices of the same time keep the panel's order, and a
    // time that ni() cannot read counts as 0 and goes behind every positive one.
    std::stable_sort(notices.begin(), notices.end(), [](const Json& a, const Json& b) {
        return TessivAdapters::ni(a["created_at"]).value_or(0) > TessivAdapters::ni(b["created_at"]).value_or(0);
    });
    co_return notices;
}

QCoro::Task<Json> TessivHttp::fetchWithdrawConfig()
{
    // The withdrawal settings are part of the site configuration, so they come from the same
    // cached copy, and a failure to load it passes straight to the caller.
    const Json site = co_await loadSiteConfigForWithdraw();
    co_return TessivAdapters::withdrawCompatFromSiteConfig(site);
}

QCoro::Task<OrderResponse> TessivHttp::fetchOrders()
{
    // One page of ten orders; further pages are not requested.
    RequestOptions request = get(QStringLiteral("public/order/list"), {{QStringLiteral("page"), QStringLiteral("1")},
                                                                       {QStringLiteral("size"), QStringLiteral("10")}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // Comes before the status test, since that one knows only a general text and would hide the
    // panel's reason.
    checkMessageWithoutData(response.data);
    const std::optional<Json> rows =
        response.statusCode == 200 ? TessivAdapters::listFromEnvelope(response.data) : std::nullopt;
    if (!rows) {
        throw MessageError(texts().getOrderDataFailedServerError());
    }
    Json orders = Json::array();
    for (const Json& row : *rows) {
        // An entry that is no object is skipped, so one malformed row does not cost the user the
        // whole list.
        if (row.is_object()) {
            orders.push_back(TessivAdapters::orderRowToLegacyOrderJson(row));
        }
    }
    // The rows are put back under "data" because the record is read from the classic reply shape,
    // not from a bare list.
    co_return readRecord<OrderResponse>(Json{{"data", orders}});
}

QCoro::Task<OrderDetail> TessivHttp::fetchOrderDetail(QString orderNo)
{
    RequestOptions request = get(QStringLiteral("public/order/detail"), {{QStringLiteral("order_no"), orderNo}});
    // With this check the panel's text is shown whenever the envelope's code is not ok, even if
    // data came with it. A bad status without such a text, or data that is no map, gives the
    // general text.
    const Json row = co_await call(std::move(request), EnvelopeCheck::textOnFailedCode, DataShape::map,
                                   texts().getOrderDetailFailedServerError());
    co_return readRecord<OrderDetail>(TessivAdapters::orderRowToLegacyOrderJson(row));
}

QCoro::Task<QString> TessivHttp::createOrder(qint64 planId, QString period, std::optional<QString> couponCode)
{
    RequestOptions request;
    if (period == u"reset_price") {
        // A traffic reset is ordered for the user's subscription, not for a plan, so planId and
        // the coupon are not used in this branch. The id comes from the process-wide value;
        // without it the call fails before any request is made.
        if (!lastUserSubscribeId) {
            throw MessageError(texts().createOrderFailed());
        }
        request = post(QStringLiteral("public/order/reset"), Json{{"user_subscribe_id", *lastUserSubscribeId}}, true);
    } else {
        const std::optional<qint64> quantity = TessivAdapters::periodTypeToQuantity(period);
        // A period without a quantity cannot be priced as a purchase, so it is refused here and no
        // order is sent.
        if (!quantity) {
            throw MessageError(texts().createOrderFailed());
        }
        // The plan id goes out as text and the quantity as a number: plan 12 becomes "12".
        Json body{{"subscribe_id", QString::number(planId).toStdString()}, {"quantity", *quantity}};
        const QString coupon = couponCode.value_or(QString()).trimmed();
        // A blank coupon is left out of the body here, whereas purchasePlanWithPayment() sends it
        // as an empty text.
        if (!coupon.isEmpty()) {
            body["coupon"] = coupon.toStdString();
        }
        request = post(QStringLiteral("public/order/purchase"), std::move(body), true);
    }
    // Both branches have built a mutating request, so a failed send is not repeated and cannot
    // leave the user with two orders.
    const HttpResponse response = co_await _http.fetch(std::move(request));
    co_return orderNoFromResponse(response);
}

QCoro::Task<bool> TessivHttp::cancelOrder(QString orderNo)
{
    RequestOptions request =
        post(QStringLiteral("public/order/close"), Json{{"orderNo", orderNo.toStdString()}}, false);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // A refusal throws, so the caller never gets false from here.
    requireAccepted(response, texts().cancelOrderFailed());
    co_return true;
}

QCoro::Task<qint64> TessivHttp::checkOrderStatus(QString orderNo)
{
    // There is no separate status request: the full order is fetched and converted, and its
    // failures are those of fetchOrderDetail().
    const OrderDetail detail = co_await fetchOrderDetail(orderNo);
    co_return detail.status;
}

QCoro::Task<QList<PaymentMethod>> TessivHttp::fetchPaymentMethods()
{
    const QString serverError = texts().getPaymentMethodFailedServerError();
    std::optional<Json> rows;
    for (const QString& path :
         {QStringLiteral("public/portal/payment-method"), QStringLiteral("public/user/order/getPaymentMethod")}) {
        // Marks the path after which there is nothing left to try. It goes by the prefix, so a
        // change to the list must keep this true for the final path and for no other.
        const bool last = path.startsWith(QStringLiteral("public/user"));
        try {
            RequestOptions request = get(path);
            const HttpResponse response = co_await _http.fetch(std::move(request));
            const Json& body = response.data;
            if (!body.is_object()) {
                throw MessageError(serverError);
            }
            // Stricter than checkMessageWithoutData(): a message also fails the attempt when data
            // is present but the status is not 200.
            if (hasValue(body, "message") && (!hasValue(body, "data") || response.statusCode != 200)) {
                throw MessageError(jsonValueText(body["message"]));
            }
            const Json data = body.contains("data") ? body["data"] : Json();
            // The rows are either the data itself or its "list": {"data": [...]} and {"data":
            // {"list": [...]}} give the same result. An empty list is a valid answer and does not
            // lead to the second path.
            if (response.statusCode == 200 && data.is_array()) {
                rows = data;
            } else if (response.statusCode == 200 && data.is_object() && data.contains("list")
                       && data["list"].is_array()) {
                rows = data["list"];
            } else {
                throw MessageError(serverError);
            }
            break;
        } catch (const std::exception&) {
            if (last) {
                throw;
            }
        }
    }
    QList<PaymentMethod> methods;
    // The rows are set at this point, since the loop ends only through the break after setting
    // them or by throwing.
    for (const Json& row : *rows) {
        if (row.is_object()) {
            methods.append(readRecord<PaymentMethod>(TessivAdapters::normalizeTessivPaymentMethodRow(row)));
        }
    }
    co_return methods;
}

QCoro::Task<Json> TessivHttp::submitPayment(QString orderNo, QString apiBase)
{
    Json body{{"orderNo", orderNo.toStdString()}};
    // The return address is optional: when none can be made for this base URL and order, the key
    // is left out and the checkout still goes ahead.
    if (const std::optional<QString> returnUrl = TessivAdapters::checkoutReturnUrl(apiBase, orderNo)) {
        body["returnUrl"] = returnUrl->trimmed().toStdString();
    }
    // Barred from replay, because a repeated checkout could start a second payment for the order.
    RequestOptions request = post(QStringLiteral("public/portal/order/checkout"), std::move(body), true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // Success depends on whether the envelope holds a checkout result, not on the status.
    if (const std::optional<Json> checkout = TessivAdapters::checkoutResultFromEnvelope(response.data)) {
        co_return *checkout;
    }
    throw MessageError(failureOr(response.data, texts().submitPaymentFailedServerError()));
}

QCoro::Task<TessivOrderResult> TessivHttp::createBalanceRechargeOrder(qint64 amountCents, qint64 paymentMethodId)
{
    RequestOptions request =
        post(QStringLiteral("public/order/recharge"),
             Json{{"amount", amountCents},
                  {"payment", TessivAdapters::orderPaymentFieldValue(paymentMethodId).toStdString()}},
             true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    TessivOrderResult result;
    // The order number comes first because it throws when no order was made. The checkout after it
    // may be empty: the order then exists, but the reply held nothing to pay with.
    result.orderNo = orderNoFromResponse(response);
    result.checkout = TessivAdapters::checkoutResultFromEnvelope(response.data);
    co_return result;
}

QCoro::Task<TessivOrderResult> TessivHttp::purchasePlanWithPayment(std::optional<QString> couponCode,
                                                                   qint64 paymentMethodId, QString period,
                                                                   qint64 planId, std::optional<qint64> quantity)
{
    // Period and explicit quantity are reduced to one number before anything is sent; if that
    // fails, the call ends without having made an order.
    const std::optional<qint64> resolved = TessivAdapters::resolvePurchaseQuantity(period, quantity);
    if (!resolved) {
        throw MessageError(texts().createOrderFailed());
    }
    RequestOptions request =
        post(QStringLiteral("public/order/purchase"),
             Json{{"subscribe_id", QString::number(planId).toStdString()},
                  {"quantity", *resolved},
                  {"payment", TessivAdapters::orderPaymentFieldValue(paymentMethodId).toStdString()},
                  {"coupon", couponCode.value_or(QString()).trimmed().toStdString()}},
             true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    TessivOrderResult result;
    // Only the order number is filled in; unlike a recharge, the checkout of the result is left at
    // its default.
    result.orderNo = orderNoFromResponse(response);
    co_return result;
}

QCoro::Task<TessivOrderPre> TessivHttp::previewOrder(std::optional<QString> couponCode, qint64 quantity, qint64 planId)
{
    RequestOptions request = post(QStringLiteral("public/order/pre"),
                                  Json{{"subscribe_id", QString::number(planId).toStdString()},
                                       {"quantity", quantity},
                                       {"payment", "1"},
                                       {"coupon", couponCode.value_or(QString()).trimmed().toStdString()}},
                                  false);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // The status is not tested; a reply that cannot be read as a preview fails with the panel's
    // text if there is one.
    if (const std::optional<TessivOrderPre> pre = TessivOrderPre::fromEnvelope(response.data)) {
        co_return *pre;
    }
    throw MessageError(failureOr(response.data, texts().createOrderFailedServerError()));
}

QCoro::Task<Json> TessivHttp::checkCoupon(QString code, qint64 planId)
{
    RequestOptions request = post(QStringLiteral("public/user/coupon/check"),
                                  Json{{"code", code.toStdString()}, {"plan_id", planId}}, false);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    checkMessageWithoutData(response.data);
    if (response.statusCode == 200 && hasValue(response.data, "data")) {
        const Json& data = response.data["data"];
        // The caller can rely on getting an object: data of another kind, such as true, becomes an
        // empty one, which carries no details of the coupon.
        co_return data.is_object() ? data : Json::object();
    }
    throw MessageError(texts().checkCouponFailedServerError());
}

QCoro::Task<bool> TessivHttp::submitWithdraw(QString account, QString method)
{
    RequestOptions userRequest = get(QStringLiteral("public/user/info"));
    // The amount is not asked of the caller but read fresh from the user row, so a withdrawal is
    // for the whole commission.
    const Json user = co_await call(std::move(userRequest), EnvelopeCheck::textOnFailedCode, DataShape::map,
                                    texts().getUserInfoFailedServerError());
    // "commission" is preferred, and "commission_balance" is read only when the first is missing
    // or null. The reference may bind to a temporary, whose life it extends to the end of the
    // function.
    const Json& balance =
        hasValue(user, "commission")
            ? user["commission"]
            : (user.is_object() && user.contains("commission_balance") ? user["commission_balance"] : Json());
    const qint64 amount = TessivAdapters::ni(balance).value_or(0);
    // A missing or unreadable balance has become 0 by now, so it is refused together with a real
    // zero or negative one, and no withdrawal is sent.
    if (amount < 1) {
        throw MessageError(texts().withdrawFailed());
    }
    RequestOptions request =
        post(QStringLiteral("public/user/commission_withdraw"),
             Json{{"amount", amount}, {"content", (method + QStringLiteral(": ") + account).toStdString()}}, true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    requireAccepted(response, texts().submitWithdrawFailedServerError());
    co_return true;
}

QCoro::Task<bool> TessivHttp::transferCommission(qint64 amountCents)
{
    // The one case that returns false: with nothing to transfer no request is made, while a
    // refusal by the panel throws.
    if (amountCents < 1) {
        co_return false;
    }
    // The path is the one submitWithdraw() uses. Only the content text tells the panel that the
    // money goes to the balance and not out to an account, so it must stay exactly as it is.
    RequestOptions request = post(QStringLiteral("public/user/commission_withdraw"),
                                  Json{{"amount", amountCents}, {"content", "transfer_to_balance"}}, true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    requireAccepted(response, texts().transferCommissionFailedServerError());
    co_return true;
}

QCoro::Task<QList<Ticket>> TessivHttp::fetchTickets()
{
    // Only the first page of 100 tickets is requested.
    RequestOptions request =
        get(QStringLiteral("public/ticket/list"),
            {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("size"), QStringLiteral("100")}});
    // A message beside a list does not count as a failure here; it is thrown only when the data is
    // missing.
    const Json rows = co_await call(std::move(request), EnvelopeCheck::textWithoutData, DataShape::list,
                                    texts().getTicketListFailedServerError());
    QList<Ticket> tickets;
    for (const Json& row : rows) {
        if (row.is_object()) {
            tickets.append(readRecord<Ticket>(TessivAdapters::ticketRowToLegacyJson(row)));
        }
    }
    co_return tickets;
}

QCoro::Task<Ticket> TessivHttp::fetchTicketDetail(qint64 ticketId)
{
    RequestOptions request =
        get(QStringLiteral("public/ticket/detail"), {{QStringLiteral("id"), QString::number(ticketId)}});
    // Asks for a map where fetchTickets() asks for a list; the row then goes through the same
    // conversion, so a ticket has the same shape from both.
    const Json row = co_await call(std::move(request), EnvelopeCheck::textWithoutData, DataShape::map,
                                   texts().getTicketDetailFailedServerError());
    co_return readRecord<Ticket>(TessivAdapters::ticketRowToLegacyJson(row));
}

QCoro::Task<bool> TessivHttp::createTicket(QString subject, QString message)
{
    RequestOptions request =
        post(QStringLiteral("public/ticket/"),
             Json{{"title", subject.toStdString()}, {"description", message.toStdString()}}, false);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    requireAccepted(response, texts().createTicketFailedServerError());
    co_return true;
}

QCoro::Task<bool> TessivHttp::replyTicket(qint64 ticketId, QString message)
{
    RequestOptions request =
        post(QStringLiteral("public/ticket/follow"),
             Json{{"ticket_id", ticketId}, {"from", "user"}, {"type", 0}, {"content", message.toStdString()}}, false);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // Only the acceptance is checked. The new message is not in the result, so a caller that shows
    // the conversation has to fetch the ticket again.
    requireAccepted(response, texts().replyTicketFailedServerError());
    co_return true;
}

QCoro::Task<bool> TessivHttp::closeTicket(qint64 ticketId)
{
    RequestOptions request =
        post(QStringLiteral("public/ticket/"), Json{{"id", ticketId}, {"status", 1}}, false, QStringLiteral("PUT"));
    const HttpResponse response = co_await _http.fetch(std::move(request));
    requireAccepted(response, texts().closeTicketFailedServerError());
    co_return true;
}

QCoro::Task<Json> TessivHttp::fetchSubscribeCatalog()
{
    // Taken once, before the request is awaited. If the language changes meanwhile, the reply is
    // still stored under the language it was asked in.
    const QString language = TessivAdapters::resolveTessivLanguage();
    // A catalogue in another language does not count as cached, because its plan texts would be in
    // the wrong one; it is replaced after the next good reply.
    if (subscribeCatalogue && catalogueLanguage == language) {
        const Json cached = *subscribeCatalogue;
        co_return cached;
    }
    RequestOptions request = get(QStringLiteral("public/subscribe/list"), {{QStringLiteral("language"), language}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    const std::optional<Json> rows =
        response.statusCode == 200 ? TessivAdapters::listFromEnvelope(response.data) : std::nullopt;
    // Thrown before the cache is touched, so a failed read leaves the earlier catalogue and its
    // language in place.
    if (!rows) {
        throw MessageError(texts().gettingPlanInfoFailed());
    }
    const Json plans = TessivAdapters::subscribeCatalogToLegacyPlans(*rows);
    // Catalogue and language are set together with no suspension between them, so no other
    // coroutine on this thread sees one without the other.
    subscribeCatalogue = plans;
    catalogueLanguage = language;
    co_return plans;
}

QCoro::Task<PlanResponse> TessivHttp::fetchPlans()
{
    const Json plans = co_await fetchSubscribeCatalog();
    // The record expects the classic reply with the plans under "data", hence the wrapping of the
    // bare list.
    co_return readRecord<PlanResponse>(Json{{"data", plans}});
}

QCoro::Task<Json> TessivHttp::fetchPlanDetailJson(qint64 planId)
{
    const QString language = TessivAdapters::resolveTessivLanguage();
    if (subscribeCatalogue && catalogueLanguage == language) {
        // The cache holds plans already converted, so a hit is returned as it is. A plan missing
        // from it is not yet an error: the panel is asked, as it may have been added since.
        if (const std::optional<Json> plan = TessivAdapters::findSubscribeRowById(*subscribeCatalogue, planId)) {
            co_return *plan;
        }
    }
    RequestOptions request = get(QStringLiteral("public/subscribe/list"), {{QStringLiteral("language"), language}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    // The status is tested apart from the format so that the text can name it, as in ": 404".
    if (response.statusCode != 200) {
        throw MessageError(texts().getPlanDetailFailed() + QStringLiteral(": ") + QString::number(response.statusCode));
    }
    const std::optional<Json> rows = TessivAdapters::listFromEnvelope(response.data);
    if (!rows) {
        throw MessageError(texts().getPlanDetailFailedFormatError());
    }
    // These rows are still the panel's own, so the one found has to be converted before it is
    // returned. The fresh list is not put in the cache; only fetchSubscribeCatalog() fills that.
    const std::optional<Json> row = TessivAdapters::findSubscribeRowById(*rows, planId);
    if (!row) {
        throw MessageError(texts().subscriptionPlanNotExist());
    }
    co_return TessivAdapters::subscribeRowToLegacyPlanJson(*row);
}

} // namespace korvel::panel
