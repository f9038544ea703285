// The Tessiv side of the referral programme and the user's usage: invite codes, commission records, the daily
// traffic and gift cards.

#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_http.h"
#include "util/common_print.h"

#include <algorithm>

namespace korvel::panel {
namespace {

// Sets only the path and the query; everything else, the method included, stays as jsonOpts()
// gives it.
RequestOptions get(const QString& path, QList<std::pair<QString, QString>> query = {})
{
    RequestOptions request = TessivHttp::jsonOpts();
    request.path = path;
    request.query = std::move(query);
    return request;
}

// Starts from the mutating options rather than the plain ones, so calls that change something on
// the panel should be built here and not with get().
RequestOptions mutatingPost(const QString& path, Json body)
{
    RequestOptions request = TessivHttp::mutatingJsonOpts();
    request.method = QStringLiteral("POST");
    request.path = path;
    request.data = std::move(body);
    return request;
}

// The body's "message" as text when present and not null.
std::optional<QString> messageOf(const Json& body)
{
    const Json& message = jsonField(body, "message");
    return message.is_null() ? std::nullopt : std::optional<QString>(jsonValueText(message));
}

} // namespace

// Returns true or throws; it never returns false. A status other than 200, a null body and an
// unknown "status" value all reach the last throw. For example, a 200 reply with "status":
// "pending" throws its "message", or the general text if it has none.
bool TessivHttp::xboardGiftCardRedeemed(const HttpResponse& response)
{
    const Json& body = response.data;
    const QString failed = texts().redeemGiftCardFailed();
    if (response.statusCode == 200 && !body.is_null()) {
        const Json& status = jsonField(body, "status");
        if (status == "success") {
            return true;
        }
        if (status == "fail") {
            throw MessageError(messageOf(body).value_or(failed));
        }
    }
    throw MessageError(messageOf(body).value_or(failed));
}

// Joins three sources: the user's record, the affiliate count and the site configuration. The
// user's record is required, since an exception from it passes straight to the caller, while the
// other two can be missing and are then handed on as null.
QCoro::Task<InviteCodeResponse> TessivHttp::fetchInviteCodes()
{
    const Json user = co_await fetchUserRawMap();
    const HttpResponse counted = co_await _http.fetch(get(QStringLiteral("public/user/affiliate/count")));
    Json stats;
    if (counted.statusCode == 200) {
        // A 200 reply without a map leaves the stats null and the page still loads. A reply with
        // another status stops the call only if it carries a failure message.
        stats = TessivAdapters::mapFromEnvelope(counted.data).value_or(Json());
    } else if (const std::optional<QString> failure = TessivAdapters::failureMessage(counted.data)) {
        throw MessageError(*failure);
    }
    Json site;
    try {
        site = co_await loadSiteConfigForWithdraw();
    } catch (...) {
        // The invite page still loads; only the site's referral percentage is missing.
        CommonPrint::logCaught(QStringLiteral("loading the site configuration for the invite codes"));
    }
    co_return readRecord<InviteCodeResponse>(TessivAdapters::inviteCodeResponseToLegacyJson(stats, site, user));
}

// Sends no request to create a code. It reads the user's record again and succeeds when
// "refer_code" is already there and not blank; otherwise it throws.
QCoro::Task<> TessivHttp::createInviteCode()
{
    const Json user = co_await fetchUserRawMap();
    const Json& code = jsonField(user, "refer_code");
    if (code.is_null() || jsonValueText(code).trimmed().isEmpty()) {
        throw MessageError(texts().createInviteCodeFailed());
    }
}

QCoro::Task<CommissionRecordsResponse> TessivHttp::fetchCommissionDetails()
{
    // Only the first page is asked for, with a size of 50, and no further page is fetched.
    RequestOptions request =
        get(QStringLiteral("public/user/commission_log"),
            {{QStringLiteral("page"), QStringLiteral("1")}, {QStringLiteral("size"), QStringLiteral("50")}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    const Json& body = response.data;
    if (response.statusCode != 200) {
        // The status in words, never a bare "HTTP 502".
        throw MessageError(texts().getCommissionFailed() + QStringLiteral(": ")
                           + texts().serverErrorWithStatus(response.statusCode));
    }
    if (body.is_null()) {
        throw MessageError(texts().getCommissionFailedEmptyResponse());
    }
    // A reply that is no JSON object at all is a fault, not an empty record list.
    if (!body.is_object()) {
        throw MessageError(texts().getCommissionFailed());
    }
    // A message is an error only when "data" is absent or null. Beside real data it is ignored and
    // the records are read.
    const std::optional<QString> message = messageOf(body);
    if (message && jsonField(body, "data").is_null()) {
        throw MessageError(*message);
    }
    co_return readRecord<CommissionRecordsResponse>(TessivAdapters::commissionLogsEnvelopeToLegacyJson(body));
}

// Newest first. The stable sort keeps entries with the same recordAt in the order they came in.
QList<TrafficLog> TessivHttp::trafficLogsFromMaps(const QList<Json>& maps)
{
    QList<TrafficLog> logs;
    for (const Json& map : maps) {
        logs.append(TrafficLog::fromJson(map));
    }
    std::stable_sort(logs.begin(), logs.end(),
                     [](const TrafficLog& a, const TrafficLog& b) { return a.recordAt > b.recordAt; });
    return logs;
}

QCoro::Task<QList<TrafficLog>> TessivHttp::fetchTrafficLogs()
{
    // The traffic query needs a subscription id, which is kept in lastUserSubscribeId between
    // calls. When it is unset, fetchSubscribeInfo is awaited for its effect on that member and its
    // result is dropped. The second test is needed because that call can finish without an id
    // being set, and the dereference below would then be invalid.
    if (!lastUserSubscribeId) {
        co_await fetchSubscribeInfo(std::nullopt);
    }
    if (!lastUserSubscribeId) {
        throw MessageError(texts().getTrafficLogFailed());
    }
    RequestOptions request = get(QStringLiteral("public/user/traffic_stats"),
                                 {{QStringLiteral("user_subscribe_id"), QString::number(*lastUserSubscribeId)},
                                  {QStringLiteral("days"), QStringLiteral("30")}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    if (response.statusCode == 200 && !response.data.is_null()) {
        const QList<Json> maps = TessivAdapters::trafficLogMapsFromTrafficStatsResponse(response.data);
        // An empty list is not returned: it goes on to the throw below, as a bad status or a null
        // body does.
        if (!maps.isEmpty()) {
            co_return trafficLogsFromMaps(maps);
        }
    }
    throw MessageError(TessivAdapters::failureMessage(response.data).value_or(texts().getTrafficLogFailed()));
}

// Success is "data" being the JSON value true; the text "true" or the number 1 does not count.
// Anything else throws, so a caller never sees false.
QCoro::Task<bool> TessivHttp::redeemGiftCard(QString code)
{
    RequestOptions request =
        mutatingPost(QStringLiteral("public/user/redeemgiftcard"), Json{{"giftcard", code.toStdString()}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    const Json& body = response.data;
    // The object test comes first so that a reply of another shape is not searched for "data".
    if (body.is_object() && jsonField(body, "data") == true) {
        co_return true;
    }
    throw MessageError(messageOf(body).value_or(texts().redeemGiftCardFailed()));
}

// Differs from redeemGiftCard in path, in the key that carries the code and in how the reply is
// judged: here "status" decides, through xboardGiftCardRedeemed, and not "data".
QCoro::Task<bool> TessivHttp::redeemXboardGiftCard(QString code)
{
    RequestOptions request =
        mutatingPost(QStringLiteral("public/user/gift-card/redeem"), Json{{"code", code.toStdString()}});
    const HttpResponse response = co_await _http.fetch(std::move(request));
    co_return xboardGiftCardRedeemed(response);
}

} // namespace korvel::panel
