// The Tessiv panel's commerce, support and referral rows turned into the classic shapes the screens read.

#include "panel/panel_error.h"
#include "panel/tessiv_adapters.h"

#include <QUrl>

#include <algorithm>

namespace korvel::panel {
namespace {

// The value's plain text form; none for absent or null.
std::optional<QString> textOf(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return jsonValueText(value);
}

// Null stays null, while an empty text stays an empty text, so readers can still tell "not given"
// from "given but blank".
Json textOrNull(const Json& value)
{
    const std::optional<QString> text = textOf(value);
    return text ? jsonFrom(*text) : Json();
}

// The fallback covers more than null: text that is no number, a list or a map also gives none from
// ni and so ends in the fallback.
qint64 intOr(const Json& value, qint64 fallback) { return TessivAdapters::ni(value).value_or(fallback); }

// A "show" key present with a value that is not true (a present null included).
bool hiddenByShow(const Json& row) { return row.contains("show") && !TessivAdapters::truthy(row["show"]); }

} // namespace

// A reply that is not ok and one without rows both give an empty list, so a caller cannot tell a
// refusal from a panel with nothing to announce.
QList<Json> TessivAdapters::announcementRowsFromEnvelope(const Json& envelope)
{
    QList<Json> notices;
    const std::optional<Json> rows = listFromEnvelope(envelope);
    if (!rows) {
        return notices;
    }
    for (const Json& row : *rows) {
        if (row.is_object() && !hiddenByShow(row)) {
            notices.append(announcementRowToLegacyNoticeJson(row));
        }
    }
    return notices;
}

// Tags may come as a list or as one text. They are trimmed, blanks are dropped, and the client's
// own tags are added after them, so the panel's order is kept.
Json TessivAdapters::announcementRowToLegacyNoticeJson(const Json& row)
{
    Json tags = Json::array();
    // The comparison is exact, so "News" and "news" count as two tags. The first occurrence keeps
    // its place.
    const auto addTag = [&tags](const QString& tag) {
        const Json value = jsonFrom(tag);
        if (std::find(tags.begin(), tags.end(), value) == tags.end()) {
            tags.push_back(value);
        }
    };
    const Json& rawTags = jsonField(row, "tags");
    if (rawTags.is_array()) {
        for (const Json& item : rawTags) {
            const QString tag = item.is_null() ? QString() : jsonValueText(item).trimmed();
            if (!tag.isEmpty()) {
                addTag(tag);
            }
        }
    } else if (rawTags.is_string()) {
        const QString tag = qstr(rawTags).trimmed();
        if (!tag.isEmpty()) {
            // No duplicate check is needed, because the list is still empty on this path.
            tags.push_back(jsonFrom(tag));
        }
    }
    const bool pinned = truthy(jsonField(row, "pinned"));
    // One condition covers both flags, so a row that is pinned and a pop-up gets the tag once, and
    // a row the panel already tagged that way does not get it again.
    if (pinned || truthy(jsonField(row, "popup"))) {
        addTag(QStringLiteral("Drevik"));
    }
    if (pinned) {
        tags.push_back("pinned");
    }
    Json notice = Json::object();
    notice["id"] = intOr(jsonField(row, "id"), 0);
    notice["title"] = jsonFrom(textOf(jsonField(row, "title")).value_or(QString()));
    notice["content"] = jsonFrom(textOf(jsonField(row, "content")).value_or(QString()));
    notice["show"] = truthy(jsonField(row, "show")) ? 1 : 0;
    notice["img_url"] = textOrNull(jsonField(row, "img_url"));
    notice["created_at"] = intOr(jsonField(row, "created_at"), 0);
    notice["updated_at"] = intOr(jsonField(row, "updated_at"), 0);
    // Both flags are passed on as the panel sent them, whether boolean, number or text, unlike
    // "show", which is reduced to 1 or 0.
    notice["pinned"] = jsonField(row, "pinned");
    notice["popup"] = jsonField(row, "popup");
    notice["tags"] = tags;
    return notice;
}

Json TessivAdapters::withdrawCompatFromSiteConfig(const Json& site)
{
    const Json& currency = jsonField(site, "currency");
    const QString symbol =
        currency.is_object() ? textOf(jsonField(currency, "currency_symbol")).value_or(QString()) : QString();
    Json methods = Json::array();
    // A non-empty list replaces whatever was gathered before, while a map only gives its keys when
    // nothing has been gathered yet. With ["a"] at the top, a map {"b": 1} under "invite" changes
    // nothing, but ["c"] under "commission" leaves ["c"]. An empty list is ignored, so it cannot
    // wipe earlier methods. The order of the calls below is therefore the order of precedence.
    const auto offer = [&methods](const Json& value) {
        if (value.is_array() && !value.empty()) {
            methods = value;
        } else if (value.is_object() && methods.empty()) {
            for (const auto& [key, unused] : value.items()) {
                methods.push_back(key);
            }
        }
    };
    offer(jsonField(site, "withdraw_methods"));
    if (const Json& invite = jsonField(site, "invite"); invite.is_object()) {
        offer(jsonField(invite, "withdraw_methods"));
    }
    if (const Json& commission = jsonField(site, "commission"); commission.is_object()) {
        offer(jsonField(commission, "withdraw_methods"));
    }
    if (const Json& withdraw = jsonField(site, "withdraw"); withdraw.is_object()) {
        // The first key that is not null ends the search, even when its value offers nothing: with
        // "methods" as [] and "list" as ["x"], "list" is not looked at and the earlier methods
        // stay.
        for (const char* key : {"methods", "list", "withdraw_methods"}) {
            if (const Json& value = jsonField(withdraw, key); !value.is_null()) {
                offer(value);
                break;
            }
        }
    }
    return Json{{"currency_symbol", symbol.toStdString()}, {"withdraw_methods", methods}};
}

Json TessivAdapters::planJsonFromOrderRow(const Json& row)
{
    if (const Json& subscribe = jsonField(row, "subscribe"); subscribe.is_object()) {
        return subscribeRowToLegacyPlanJson(subscribe);
    }
    // The choice depends on null alone: a "subscribe_id" that is present but unreadable still wins
    // over "plan_id", and the id becomes 0.
    const Json& id =
        jsonField(row, "subscribe_id").is_null() ? jsonField(row, "plan_id") : jsonField(row, "subscribe_id");
    Json plan = Json::object();
    plan["id"] = intOr(id, 0);
    plan["group_id"] = 0;
    plan["transfer_enable"] = 0;
    plan["name"] = "";
    plan["show"] = 1;
    plan["renew"] = 1;
    plan["created_at"] = 0;
    plan["updated_at"] = 0;
    return plan;
}

// Types 1 and 2 share the quantity code when there is a quantity: 3 gives "tessiv_q_3" for either,
// and the type shows only when the quantity is missing. The prefix must stay the one
// tessivPeriodTypeToQuantity reads.
QString TessivAdapters::orderTypeToPeriod(const Json& type, const Json& quantity)
{
    const std::optional<qint64> q = ni(quantity);
    // Zero and negative quantities count as missing, since a quantity code needs a number of at
    // least 1.
    const bool counted = q && *q > 0;
    const QString byQuantity = counted ? QStringLiteral("tessiv_q_") + QString::number(*q) : QString();
    switch (ni(type).value_or(-1)) {
    case 1:
        return counted ? byQuantity : QStringLiteral("tessiv_new");
    case 2:
        return counted ? byQuantity : QStringLiteral("tessiv_renew");
    case 3:
        return QStringLiteral("reset_price");
    case 4:
        return QStringLiteral("tessiv_recharge");
    default:
        // An unknown or unreadable type still gives the quantity code, or the empty text when
        // there is no quantity either.
        return byQuantity;
    }
}

qint64 TessivAdapters::orderStatusToLegacy(const Json& status)
{
    // An unreadable status becomes 0 and so lands with the waiting orders.
    switch (ni(status).value_or(0)) {
    case 2:
        return 1;
    case 3:
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return 0;
    }
}

Json TessivAdapters::orderRowToLegacyOrderJson(const Json& row)
{
    // This falls back on null only, unlike the payment id and discount below, which also fall back
    // when the first value is unreadable. A "subscribe_id" of "abc" beside a "plan_id" of 7 gives
    // 0, while a payment map with the id "abc" beside a "payment_id" of 7 gives 7.
    const auto firstPresent = [&row](const char* key, const char* alternative) -> const Json& {
        return jsonField(row, key).is_null() ? jsonField(row, alternative) : jsonField(row, key);
    };
    // Keeps a missing number as null, so that an order without a "paid_at", for example, does not
    // look paid at time 0.
    const auto intOrNull = [](const Json& value) {
        const std::optional<qint64> n = ni(value);
        return n ? Json(*n) : Json();
    };
    const QString tradeNo = textOf(jsonField(row, "trade_no")).value_or(QString()).trimmed();
    const QString orderNo = textOf(jsonField(row, "order_no")).value_or(QString()).trimmed();
    const Json& payment = jsonField(row, "payment");
    std::optional<qint64> paymentId = payment.is_object() ? ni(jsonField(payment, "id")) : std::nullopt;
    if (!paymentId) {
        paymentId = ni(jsonField(row, "payment_id"));
    }
    std::optional<qint64> discount = ni(jsonField(row, "coupon_discount"));
    if (!discount) {
        discount = ni(jsonField(row, "discount_amount"));
    }
    Json method;
    if (payment.is_object()) {
        method = textOrNull(jsonField(payment, "name").is_null() ? jsonField(payment, "platform")
                                                                 : jsonField(payment, "name"));
    }
    // The row's own "method" is used only when the payment map gave null. An empty "name" there is
    // a text, so it stands.
    if (method.is_null()) {
        method = textOrNull(jsonField(row, "method"));
    }
    Json order = Json::object();
    order["id"] = intOrNull(jsonField(row, "id"));
    order["invite_user_id"] = intOrNull(jsonField(row, "invite_user_id"));
    order["user_id"] = intOrNull(jsonField(row, "user_id"));
    order["plan_id"] = intOr(firstPresent("subscribe_id", "plan_id"), 0);
    order["coupon_id"] = intOrNull(jsonField(row, "coupon_id"));
    order["payment_id"] = paymentId ? Json(*paymentId) : Json();
    order["type"] = intOr(jsonField(row, "type"), 0);
    order["period"] = jsonFrom(orderTypeToPeriod(jsonField(row, "type"), jsonField(row, "quantity")));
    // The order number fills in while there is no trade number, but "callback_no" never takes it:
    // a blank "trade_no" with "order_no" "A1" gives "A1" here and null there.
    order["trade_no"] = jsonFrom(!tradeNo.isEmpty() ? tradeNo : orderNo);
    order["callback_no"] = tradeNo.isEmpty() ? Json() : jsonFrom(tradeNo);
    order["total_amount"] = intOr(firstPresent("amount", "total_amount"), 0);
    order["handling_amount"] = intOrNull(firstPresent("fee_amount", "handling_amount"));
    order["discount_amount"] = discount ? Json(*discount) : Json();
    order["status"] = orderStatusToLegacy(jsonField(row, "status"));
    order["commission_status"] = intOr(jsonField(row, "commission_status"), 0);
    order["commission_balance"] = intOr(firstPresent("commission", "commission_balance"), 0);
    order["paid_at"] = intOrNull(jsonField(row, "paid_at"));
    order["created_at"] = intOr(jsonField(row, "created_at"), 0);
    order["updated_at"] = intOr(jsonField(row, "updated_at"), 0);
    order["plan"] = planJsonFromOrderRow(row);
    order["payment_method"] = method;
    order["payment_url"] = textOrNull(jsonField(row, "checkout_url"));
    return order;
}

QString TessivAdapters::orderPaymentFieldValue(qint64 paymentMethodId) { return QString::number(paymentMethodId); }

// Gives 0 for a QR code and 1 for a link. An integer type decides first, then a known word, and
// only then the look of the payment text.
int TessivAdapters::checkoutTypeToInt(const Json& type, const QString& paymentText)
{
    if (type.is_number_integer()) {
        return type.get<qint64>() == 0 ? 0 : 1;
    }
    const QString word = type.is_null() ? QString() : jsonValueText(type).trimmed().toLower();
    if (word == u"0" || word == u"qrcode" || word == u"qr" || word == u"qr_code" || word == u"native") {
        return 0;
    }
    if (word == u"link" || word == u"url" || word == u"redirect" || word == u"stripe") {
        return 1;
    }
    // Reached when the type is missing or its word is in neither list. Text that does not start
    // with "http" is taken as QR content, and so is an address containing "qr". Both tests are
    // case-sensitive.
    if (!paymentText.startsWith(QStringLiteral("http")) || paymentText.contains(QStringLiteral("qr"))) {
        return 0;
    }
    return 1;
}

std::optional<Json> TessivAdapters::checkoutResultFromEnvelope(const Json& body)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    if (!isOkEnvelope(body)) {
        // With a failure text the caller gets an exception to show. Without one a refused reply
        // gives none, just like a reply without payment text.
        if (const std::optional<QString> failure = failureMessage(body)) {
            throw MessageError(*failure);
        }
        return std::nullopt;
    }
    const Json& data = jsonField(body, "data");
    // A copy, because it may be replaced below. The envelope's own "type" takes precedence over
    // the one inside "data".
    Json type = jsonField(body, "type");
    if (type.is_null() && data.is_object()) {
        type = jsonField(data, "type");
    }
    std::optional<QString> text;
    if (data.is_object()) {
        // The first key that is not null wins even if its text is empty. The later keys are then
        // skipped, and only the "stripe" map can still supply a text.
        for (const char* key : {"checkout_url", "check_url", "url", "qrcode", "qr_code"}) {
            if (!jsonField(data, key).is_null()) {
                text = jsonValueText(jsonField(data, key));
                break;
            }
        }
        if ((!text || text->isEmpty()) && jsonField(data, "stripe").is_object()) {
            const Json& stripe = jsonField(data, "stripe");
            text = textOf(jsonField(stripe, "url").is_null() ? jsonField(stripe, "checkout_url")
                                                             : jsonField(stripe, "url"));
        }
    } else {
        text = textOf(data);
    }
    // The word "null" is treated as no payment text, like an empty one.
    if (!text || text->isEmpty() || *text == u"null") {
        return std::nullopt;
    }
    const QString lower = text->toLower();
    // These words report an outcome and are no QR content, so they give 1 before the type is
    // consulted: "success" with the type "qrcode" is still 1.
    const int kind = lower == u"true" || lower == u"1" || lower == u"success" ? 1 : checkoutTypeToInt(type, *text);
    return Json{{"type", kind}, {"data", text->toStdString()}};
}

std::optional<QString> TessivAdapters::checkoutReturnUrl(const QString& apiBase, const QString& orderNo)
{
    const QString order = orderNo.trimmed();
    if (order.isEmpty()) {
        return std::nullopt;
    }
    const QString origin = portalOriginFromApiBase(apiBase);
    if (origin.isEmpty()) {
        return std::nullopt;
    }
    // The quotes are part of the parameter's value and are escaped with it, so A1 becomes
    // %22A1%22. Escaping also keeps a "&" or "#" in an order number from ending the parameter
    // early.
    const QString quoted = u'"' + order + u'"';
    return origin + QStringLiteral("/#/payment?order_no=") + QString::fromLatin1(QUrl::toPercentEncoding(quoted));
}

// Works on its own copy of the row and fills in classic keys that are missing. A classic value
// already there is kept.
Json TessivAdapters::normalizeTessivPaymentMethodRow(Json row)
{
    const Json& platform = jsonField(row, "platform");
    if (platform.is_string() && !qstr(platform).isEmpty()) {
        const Json& payment = jsonField(row, "payment");
        if (payment.is_null() || jsonValueText(payment).isEmpty()) {
            row["payment"] = platform;
        }
    }
    if (const Json& icon = jsonField(row, "icon"); icon.is_string() && qstr(icon).trimmed().isEmpty()) {
        // Removing the key makes a blank icon look the same as none. The reference icon refers to
        // the erased value, so it must not be read after this.
        row.erase("icon");
    }
    // The fee is carried over as text, whatever kind the panel sent.
    if (jsonField(row, "handling_fee_percent").is_null() && !jsonField(row, "fee_percent").is_null()) {
        row["handling_fee_percent"] = jsonFrom(jsonValueText(jsonField(row, "fee_percent")));
    }
    if (jsonField(row, "handling_fee_fixed").is_null() && !jsonField(row, "fee_amount").is_null()) {
        row["handling_fee_fixed"] = jsonFrom(jsonValueText(jsonField(row, "fee_amount")));
    }
    return row;
}

namespace {

// 0 to 2 pass through unchanged, and an unreadable status counts as 0, open.
qint64 legacyTicketStatus(const Json& status)
{
    const qint64 s = TessivAdapters::ni(status).value_or(0);
    if (s < 0) {
        return 0;
    }
    if (s <= 2) {
        return s;
    }
    return s == 3 ? 2 : 1;
}

} // namespace

bool TessivAdapters::followIsFromUser(const Json& row)
{
    const QString from = textOf(jsonField(row, "from")).value_or(QString()).trimmed().toLower();
    if (from == u"user" || from == u"customer" || from == u"client") {
        return true;
    }
    // An unrecognised "from" does not settle the matter: the type is still asked, and 0 or 1 means
    // the user. With no readable type the message counts as not the user's.
    const std::optional<qint64> type = ni(jsonField(row, "type"));
    return type && (*type == 0 || *type == 1);
}

// Gives 1 when the ticket is open and its last follow-up did not come from the user, else 0. A
// ticket without follow-ups gives 0.
qint64 TessivAdapters::inferTicketReplyStatus(const Json& row)
{
    if (legacyTicketStatus(jsonField(row, "status")) != 0) {
        return 0;
    }
    const Json& follow = jsonField(row, "follow");
    if (!follow.is_array()) {
        return 0;
    }
    // Searches from the end and stops at the last entry that is a map. The list order decides, as
    // no timestamps are compared.
    for (auto it = follow.rbegin(); it != follow.rend(); ++it) {
        if (it->is_object()) {
            return followIsFromUser(*it) ? 0 : 1;
        }
    }
    return 0;
}

Json TessivAdapters::followRowToLegacyMessage(const Json& row, qint64 ticketId, qint64 userId)
{
    const Json& updated =
        jsonField(row, "updated_at").is_null() ? jsonField(row, "created_at") : jsonField(row, "updated_at");
    Json message = Json::object();
    message["id"] = intOr(jsonField(row, "id"), 0);
    // The ticket owner's id goes on replies from the other side too, so "is_me" is what tells the
    // two apart.
    message["user_id"] = userId;
    message["ticket_id"] = intOr(jsonField(row, "ticket_id"), ticketId);
    message["message"] = jsonFrom(textOf(jsonField(row, "content")).value_or(QString()));
    message["created_at"] = intOr(jsonField(row, "created_at"), 0);
    message["updated_at"] = intOr(updated, 0);
    message["is_me"] = followIsFromUser(row);
    return message;
}

Json TessivAdapters::ticketRowToLegacyJson(const Json& row)
{
    const qint64 id = intOr(jsonField(row, "id"), 0);
    const qint64 userId = intOr(jsonField(row, "user_id"), 0);
    const qint64 createdAt = intOr(jsonField(row, "created_at"), 0);
    Json messages = Json::array();
    // The description is the user's opening text, so it goes in ahead of the follow-ups as a
    // message of its own with the id 0. Trimming only serves the blank test; the text is kept as
    // written.
    if (const std::optional<QString> description = textOf(jsonField(row, "description"));
        description && !description->trimmed().isEmpty()) {
        messages.push_back(Json{{"id", 0},
                                {"user_id", userId},
                                {"ticket_id", id},
                                {"message", description->toStdString()},
                                {"created_at", createdAt},
                                {"updated_at", createdAt},
                                {"is_me", true}});
    }
    if (const Json& follow = jsonField(row, "follow"); follow.is_array()) {
        for (const Json& item : follow) {
            if (item.is_object()) {
                messages.push_back(followRowToLegacyMessage(item, id, userId));
            }
        }
    }
    // An empty "title" still counts as present, so "subject" is used only when "title" is absent
    // or null.
    const std::optional<QString> subject =
        textOf(jsonField(row, "title")) ? textOf(jsonField(row, "title")) : textOf(jsonField(row, "subject"));
    Json ticket = Json::object();
    ticket["id"] = id;
    ticket["user_id"] = userId;
    ticket["subject"] = jsonFrom(subject.value_or(QString()));
    ticket["level"] = intOr(jsonField(row, "level"), 0);
    ticket["status"] = legacyTicketStatus(jsonField(row, "status"));
    ticket["reply_status"] = inferTicketReplyStatus(row);
    ticket["created_at"] = createdAt;
    ticket["updated_at"] = intOr(jsonField(row, "updated_at"), 0);
    ticket["message"] = messages;
    return ticket;
}

} // namespace korvel::panel
