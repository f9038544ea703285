// The referral programme and the user's rewards: withdrawal configuration, withdrawal and transfer of commission.

#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

namespace korvel::panel {
namespace {

// The order of the two tests matters: reading a missing key from a const Json object is undefined,
// so contains must come first.
bool hasValue(const Json& body, const char* key) { return body.contains(key) && !body[key].is_null(); }

// A classic body's "message" fails the call when "data" is absent or null.
void throwMessageWithoutData(const Json& body)
{
    // A message beside real data is no failure: {"message": "ok", "data": true} passes, while the
    // same message with a null "data" throws "ok".
    if (hasValue(body, "message") && !hasValue(body, "data")) {
        throw MessageError(jsonValueText(body["message"]));
    }
}

// A boolean as it is, a text "true" in any letter case, an integer other than 0.
bool withdrawalTruth(const Json& data)
{
    // Whatever fits none of the three forms counts as false, including null, the text "1" and the
    // floating-point number 1.0.
    if (data.is_boolean()) {
        return data.get<bool>();
    }
    if (data.is_string()) {
        return qstr(data).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
    return data.is_number_integer() && data.get<qint64>() != 0;
}

} // namespace

QCoro::Task<Json> ApiService::fetchWithdrawConfig()
{
    // Both callables are spelled out as std::function of the same type, which lets runOperation be
    // called below without naming its result type.
    std::function<QCoro::Task<Json>()> tessiv = [this] { return tessivHttp().fetchWithdrawConfig(); };
    std::function<QCoro::Task<Json>()> classic = [this]() -> QCoro::Task<Json> {
        RequestOptions request;
        request.path = QStringLiteral("/user/comm/config");
        request.contentType = kFormContentType;
        // Error statuses are let through so that the server's own message in the body can be
        // shown.
        request.acceptance = StatusAcceptance::any;
        const HttpResponse response = co_await _http->fetch(std::move(request));
        const Json& body = response.data;
        if (body.is_object()) {
            // Runs before the status check, so a 403 reply with a message and no data shows that
            // message. A 500 reply that does carry data falls through to the server error text.
            throwMessageWithoutData(body);
            if (response.statusCode == 200 && hasValue(body, "data")) {
                if (!body["data"].is_object()) {
                    throw MessageError(texts().getWithdrawConfigFailedFormatError());
                }
                co_return body["data"];
            }
        }
        throw MessageError(texts().getWithdrawConfigFailedServerError());
    };
    const PanelOperation operation{texts().notLoggedInCannotGetWithdrawConfig(), texts().getWithdrawConfigFailed()};
    const Json config = co_await runOperation(operation, tessiv, classic);
    co_return config;
}

QCoro::Task<bool> ApiService::submitWithdraw(QString account, QString method)
{
    // Both families' failures are stored here and mapped in one place after the block, including
    // the missing login thrown just below.
    std::exception_ptr failure;
    try {
        if (!getToken()) {
            throw MessageError(texts().notLoggedInCannotSubmitWithdraw());
        }
        if (isTessiv()) {
            const bool done = co_await tessivHttp().submitWithdraw(account, method);
            // A refusal comes back as false without an exception; listeners are told to refresh
            // balances only when the withdrawal went through.
            if (done) {
                emit balancesChanged();
            }
            co_return done;
        }
        RequestOptions request =
            formPost(QStringLiteral("/user/ticket/withdraw"),
                     Json{{"withdraw_account", account.toStdString()}, {"withdraw_method", method.toStdString()}});
        const ClassicReplyRule replyRule =
            ClassicReplyRule{ClassicReplyRule::Variant::message, texts().submitWithdrawFailedServerError()};
        const Json body = co_await classicRequest(std::move(request), replyRule);
        const bool done = withdrawalTruth(body["data"]);
        if (done) {
            emit balancesChanged();
        }
        co_return done;
    } catch (...) {
        failure = std::current_exception();
    }
    // A transport failure asks the user to look at the balance; anything else is mapped as usual.
    try {
        // Thrown again only to sort it by type. The HttpFailure handler must stay ahead of the
        // catch-all, as handlers are tried in order and the general mapping would otherwise take
        // transport failures too.
        std::rethrow_exception(failure);
    } catch (const HttpFailure&) {
        throw MessageError(texts().getApiRequestFailed());
    } catch (...) {
        std::rethrow_exception(handleError(std::current_exception(), texts().submitWithdrawFailed()));
    }
}

QCoro::Task<bool> ApiService::transferCommission(qint64 amountCents)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, amountCents] {
        return tessivHttp().transferCommission(amountCents);
    };
    std::function<QCoro::Task<bool>()> classic = [this, amountCents]() -> QCoro::Task<bool> {
        // The amount travels as the text of whole cents, with no conversion: 1250 is sent as
        // "1250".
        RequestOptions request = formPost(QStringLiteral("/user/transfer"),
                                          Json{{"transfer_amount", QString::number(amountCents).toStdString()}});
        const ClassicReplyRule replyRule =
            ClassicReplyRule{ClassicReplyRule::Variant::message, texts().transferCommissionFailedServerError()};
        const Json body = co_await classicRequest(std::move(request), replyRule);
        const bool done = withdrawalTruth(body["data"]);
        if (done) {
            CommonPrint::log(QStringLiteral("Commission moved to the balance"));
        }
        co_return done;
    };
    const PanelOperation operation{texts().notLoggedInCannotTransfer(), texts().transferCommissionFailed()};
    const bool done = co_await runOperation(operation, tessiv, classic);
    // The signal is raised here once for both families, after runOperation has returned, so the
    // callables above must not emit it themselves.
    if (done) {
        emit balancesChanged();
    }
    co_return done;
}

} // namespace korvel::panel
