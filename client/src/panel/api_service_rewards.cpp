// The referral programme and the user's usage in both panel families: invite codes with their statistics, the
// commission records, the daily traffic and gift cards.

#include "panel/api_service.h"
#include "panel/panel_texts.h"

namespace korvel::panel {
namespace {

// Handles invite codes, commission records, daily traffic and gift cards. Each public method gives
// runOperation one call per panel family and the texts for a missing login and for failure. The
// classic call sends its request with classicGet or classicJsonPost and, apart from one gift card
// kind read by TessivHttp, passes the reply to a reader function here. That reader returns the
// value or throws a MessageError fit for the user, taking the panel's own message where its checks
// allow.
RequestOptions classicGet(const QString& path, StatusAcceptance acceptance = StatusAcceptance::any)
{
    RequestOptions request;
    request.path = path;
    request.acceptance = acceptance;
    return request;
}

// A JSON POST that fails outside 200 to 299 like every default request.
RequestOptions classicJsonPost(const QString& path, Json body)
{
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = path;
    request.data = std::move(body);
    return request;
}

// Gives nothing when the message is missing or null. Some callers use it before they have checked
// that the body is an object.
std::optional<QString> messageOf(const Json& body)
{
    const Json& message = jsonField(body, "message");
    return message.is_null() ? std::nullopt : std::optional<QString>(jsonValueText(message));
}

// "<failed>: " and the panel's own words, else the status in words (never a bare "HTTP 500").
QString statusFailure(const QString& failed, const HttpResponse& response)
{
    const Json& body = response.data;
    const auto message = body.is_object() ? body.find("message") : body.end();
    // Only a message that is a string with visible characters counts. A 500 with the message "  "
    // or 12 gives the status text, one with " Busy " gives "Busy".
    const QString words = message != body.end() && message->is_string() ? qstr(*message).trimmed() : QString();
    return failed + QStringLiteral(": ")
           + (words.isEmpty() ? texts().serverErrorWithStatus(response.statusCode) : words);
}

// A record read from a reply; a reply of the wrong shape fails with the user's text, not the reader's.
template <class T>
T readOr(const Json& json, const QString& formatError)
{
    try {
        return readRecord<T>(json);
    } catch (const Error&) {
        throw MessageError(formatError);
    }
}

// Checks from the outside in, so that the most exact text wins: status, empty body, body shape,
// the panel's message, empty data, data shape, then the two required fields. The message counts
// only while data is null.
InviteCodeResponse classicInviteCodes(const HttpResponse& response)
{
    if (response.statusCode != 200) {
        throw MessageError(statusFailure(texts().getInviteCodeFailed(), response));
    }
    const Json& body = response.data;
    if (body.is_null()) {
        throw MessageError(texts().getInviteCodeFailedEmptyResponse());
    }
    const QString formatError = texts().getInviteCodeFailedFormatError();
    if (!body.is_object()) {
        throw MessageError(formatError);
    }
    const Json& data = jsonField(body, "data");
    if (const std::optional<QString> message = messageOf(body); message && data.is_null()) {
        throw MessageError(*message);
    }
    if (data.is_null()) {
        throw MessageError(texts().getInviteCodeFailedEmptyData());
    }
    if (!data.is_object()) {
        throw MessageError(formatError);
    }
    // Tested before reading, so that a missing part is reported as such and not as a general
    // format error.
    if (!data.contains("codes") || !data.contains("stat")) {
        throw MessageError(texts().getInviteCodeFailedMissingFields());
    }
    return readOr<InviteCodeResponse>(data, formatError);
}

// Returns true or throws, never false. Each failure prefers the panel's message if there is one,
// except for a body that is not an object.
bool classicInviteCodeCreated(const HttpResponse& response)
{
    const Json& body = response.data;
    if (response.statusCode != 200) {
        // The body has not been checked yet; without a message in it, the status text is used.
        throw MessageError(messageOf(body).value_or(texts().serverErrorWithStatus(response.statusCode)));
    }
    if (!body.is_object()) {
        throw MessageError(texts().createInviteCodeFailedEmptyResponse());
    }
    const Json& data = jsonField(body, "data");
    if (data.is_null()) {
        throw MessageError(messageOf(body).value_or(texts().createInviteCodeFailedInvalidResponse()));
    }
    // Only the JSON value true passes: 1 and "true" are of other types and do not compare equal to
    // it.
    if (data != true) {
        throw MessageError(messageOf(body).value_or(texts().createInviteCodeFailed()));
    }
    return true;
}

// Unlike the invite codes, the record is read from the whole body. So data is looked at only to
// decide whether the panel's message is an error; a body with neither goes on to the record
// reader.
CommissionRecordsResponse classicCommission(const HttpResponse& response)
{
    const QString failed = texts().getCommissionFailed();
    if (response.statusCode != 200) {
        throw MessageError(statusFailure(failed, response));
    }
    const Json& body = response.data;
    if (body.is_null()) {
        throw MessageError(texts().getCommissionFailedEmptyResponse());
    }
    if (!body.is_object()) {
        throw MessageError(failed);
    }
    if (const std::optional<QString> message = messageOf(body); message && jsonField(body, "data").is_null()) {
        throw MessageError(*message);
    }
    return readOr<CommissionRecordsResponse>(body, failed);
}

// Does not look at the status, since fetchTrafficLogs lets replies below the server errors
// through. A refusal is recognised by its null data and worded from the body where possible.
QList<TrafficLog> classicTrafficLogs(const HttpResponse& response)
{
    const Json& body = response.data;
    const Json& data = jsonField(body, "data");
    const QString failed = texts().getTrafficLogFailed();
    if (data.is_null()) {
        throw MessageError(ApiService::apiErrorFromBody(body).value_or(failed));
    }
    if (!data.is_array()) {
        throw MessageError(failed);
    }
    QList<TrafficLog> logs;
    for (const Json& row : data) {
        // Rows that are not objects are dropped, so the list can be shorter than the panel's.
        if (row.is_object()) {
            logs.append(TrafficLog::fromJson(row));
        }
    }
    return logs;
}

// Returns true or throws, never false, so a caller need not test for a refusal. The status is not
// tested because the request already fails outside 200 to 299.
bool classicGiftCardRedeemed(const HttpResponse& response)
{
    const Json& body = response.data;
    const QString failed = texts().redeemGiftCardFailed();
    if (!body.is_object()) {
        throw MessageError(failed);
    }
    if (jsonField(body, "data") == true) {
        return true;
    }
    throw MessageError(messageOf(body).value_or(failed));
}

// Turns a task with a result into one without. The task is taken by value, so it lives in this
// coroutine's frame until it has finished; an exception passes through the await.
QCoro::Task<> ignoreValue(QCoro::Task<bool> task) { co_await std::move(task); }

} // namespace

QCoro::Task<InviteCodeResponse> ApiService::fetchInviteCodes()
{
    std::function<QCoro::Task<InviteCodeResponse>()> tessiv = [this] { return tessivHttp().fetchInviteCodes(); };
    std::function<QCoro::Task<InviteCodeResponse>()> classic = [this]() -> QCoro::Task<InviteCodeResponse> {
        const HttpResponse response = co_await _http->fetch(classicGet(QStringLiteral("/user/invite/fetch")));
        co_return classicInviteCodes(response);
    };
    PanelOperation operation{texts().notLoggedInCannotGetInviteCode(), texts().getInviteCodeFailed()};
    // Nothing is awaited in this function, so its locals are gone when the caller gets the task.
    // They are moved into the operation, as in the other methods below.
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

QCoro::Task<> ApiService::createInviteCode()
{
    // Wrapped so that both calls yield a bool, as runOperation takes them with one result type.
    // Success is reported by returning at all; ignoreValue drops the value.
    std::function<QCoro::Task<bool>()> tessiv = [this]() -> QCoro::Task<bool> {
        co_await tessivHttp().createInviteCode();
        co_return true;
    };
    std::function<QCoro::Task<bool>()> classic = [this]() -> QCoro::Task<bool> {
        // This creates a code although it goes out through classicGet. The default acceptance
        // leaves the status to classicInviteCodeCreated, which needs the body for its message.
        const HttpResponse response = co_await _http->fetch(classicGet(QStringLiteral("/user/invite/save")));
        co_return classicInviteCodeCreated(response);
    };
    PanelOperation operation{texts().notLoggedInCannotCreateInviteCode(), texts().createInviteCodeFailed()};
    return ignoreValue(runOperation(std::move(operation), std::move(tessiv), std::move(classic)));
}

QCoro::Task<CommissionRecordsResponse> ApiService::fetchCommissionDetails()
{
    std::function<QCoro::Task<CommissionRecordsResponse>()> tessiv = [this] {
        return tessivHttp().fetchCommissionDetails();
    };
    std::function<QCoro::Task<CommissionRecordsResponse>()> classic =
        [this]() -> QCoro::Task<CommissionRecordsResponse> {
        const HttpResponse response = co_await _http->fetch(classicGet(QStringLiteral("/user/invite/details")));
        co_return classicCommission(response);
    };
    PanelOperation operation{texts().notLoggedInCannotGetCommission(), texts().getCommissionFailed()};
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

QCoro::Task<QList<TrafficLog>> ApiService::fetchTrafficLogs()
{
    std::function<QCoro::Task<QList<TrafficLog>>()> tessiv = [this] { return tessivHttp().fetchTrafficLogs(); };
    std::function<QCoro::Task<QList<TrafficLog>>()> classic = [this]() -> QCoro::Task<QList<TrafficLog>> {
        // The narrower acceptance makes a server error fail in the fetch itself, before the
        // reader, which does not test the status, can see it.
        const HttpResponse response = co_await _http->fetch(
            classicGet(QStringLiteral("/user/stat/getTrafficLog"), StatusAcceptance::belowServerError));
        co_return classicTrafficLogs(response);
    };
    PanelOperation operation{texts().notLoggedInCannotGetTrafficLog(), texts().getTrafficLogFailed()};
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

QCoro::Task<bool> ApiService::redeemGiftCard(QString code)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, code] { return tessivHttp().redeemGiftCard(code); };
    std::function<QCoro::Task<bool>()> classic = [this, code]() -> QCoro::Task<bool> {
        RequestOptions request =
            classicJsonPost(QStringLiteral("/user/redeemgiftcard"), Json{{"giftcard", code.toStdString()}});
        const HttpResponse response = co_await _http->fetch(std::move(request));
        co_return classicGiftCardRedeemed(response);
    };
    PanelOperation operation{texts().notLoggedInCannotRedeemGiftCard(), texts().redeemGiftCardFailed()};
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

// Redeems the second kind of gift card. It differs from redeemGiftCard in the path, in the field
// name, "code" instead of "giftcard", and in how the reply is read.
QCoro::Task<bool> ApiService::redeemXboardGiftCard(QString code)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, code] { return tessivHttp().redeemXboardGiftCard(code); };
    std::function<QCoro::Task<bool>()> classic = [this, code]() -> QCoro::Task<bool> {
        RequestOptions request =
            classicJsonPost(QStringLiteral("/user/gift-card/redeem"), Json{{"code", code.toStdString()}});
        const HttpResponse response = co_await _http->fetch(std::move(request));
        // The classic reply is read by the TessivHttp function, so a change there also changes the
        // result for classic panels.
        co_return TessivHttp::xboardGiftCardRedeemed(response);
    };
    PanelOperation operation{texts().notLoggedInCannotRedeemGiftCard(), texts().redeemGiftCardFailed()};
    return runOperation(std::move(operation), std::move(tessiv), std::move(classic));
}

} // namespace korvel::panel
