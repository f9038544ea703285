// The Tessiv side of sign-in, the account operations and the subscription: requests under the Tessiv API root,
// replies unwrapped from the envelope and converted into the classic shapes.

#include "panel/api_retry_policy.h"
#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "panel/tessiv_http.h"
#include "util/common_print.h"

namespace korvel::panel {
namespace {

// Only null fails here: false, 0 and an empty object all count as data. lacksUsableData() is the
// stricter test, which refuses false as well.
bool hasData(const Json& body) { return !jsonField(body, "data").is_null(); }

// "data" absent, null or false.
bool lacksUsableData(const Json& body)
{
    const Json& data = jsonField(body, "data");
    return data.is_null() || (data.is_boolean() && !data.get<bool>());
}

// "message", else "msg", as text, when one is present and not null.
QString replyMessage(const Json& body)
{
    // The first key that is not null ends the search, even with an empty text: {"message": "",
    // "msg": "busy"} does not reach "busy".
    for (const char* key : {"message", "msg"}) {
        if (const Json& value = jsonField(body, key); !value.is_null()) {
            return jsonValueText(value);
        }
    }
    return {};
}

// Method, path and data are overwritten in whatever options come in. A caller passes its own
// options only to change the rest, as sendEmailVerify() does to keep its request from being
// replayed.
RequestOptions post(const QString& path, Json body, RequestOptions options = TessivHttp::jsonOpts())
{
    options.method = QStringLiteral("POST");
    options.path = path;
    options.data = std::move(body);
    return options;
}

RequestOptions get(const QString& path)
{
    RequestOptions options = TessivHttp::jsonOpts();
    options.path = path;
    return options;
}

// Leaves the key out altogether when the value is missing or empty, so the panel sees no blank
// optional fields. A plain QString converts to the optional, so required arguments that may be
// empty can go through here too.
void putText(Json& body, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty()) {
        body[key] = value->toStdString();
    }
}

// Registration and password reset: an object with data (and an ok envelope) succeeds whatever the status.
Json acceptedOrFail(const HttpResponse& response, const QString& notAnObject, const QString& refused)
{
    const Json& body = response.data;
    // A reply that is no object has no envelope to take a text from, so it gets a text of its own.
    if (!body.is_object()) {
        throw MessageError(notAnObject);
    }
    // The status plays no part: a 500 with data and an ok envelope is accepted. The whole envelope
    // is returned, not just its data.
    if (hasData(body) && TessivAdapters::isOkEnvelope(body)) {
        return body;
    }
    throw MessageError(TessivAdapters::failureMessage(body).value_or(refused));
}

} // namespace

QString TessivHttp::loginToken(const Json& data)
{
    for (const char* key : {"auth_data", "token", "access_token"}) {
        // The first key that is not null decides, even when its text is empty; a later key is then
        // not tried. The empty result means that there is no token, which loginDataFromReply()
        // treats as a failed login.
        if (const Json& value = jsonField(data, key); !value.is_null()) {
            return jsonValueText(value);
        }
    }
    return {};
}

Json TessivHttp::loginDataFromReply(const HttpResponse& response)
{
    const Json& body = response.data;
    // The raw text is tested before the parsed value, so that an empty reply gets its own message
    // rather than the format error below.
    if (response.body.isEmpty()) {
        throw MessageError(texts().loginFailedEmptyData());
    }
    if (!body.is_object()) {
        // The status is added because the reply itself offers nothing to show: a 502 with an HTML
        // page ends in "（502）".
        throw MessageError(texts().loginFailedFormatError() + QStringLiteral("（%1）").arg(response.statusCode));
    }
    const Json& data = jsonField(body, "data");
    // The token alone decides. Neither the status nor the envelope's code is looked at, so a data
    // map without a token is a failure even with status 200.
    if (data.is_object() && !loginToken(data).isEmpty()) {
        return data;
    }
    throw MessageError(TessivAdapters::failureMessage(body).value_or(texts().loginFailedRetry()));
}

QCoro::Task<Json> TessivHttp::login(QString email, QString password, std::optional<QString> cfToken)
{
    // The address goes out under both "identifier" and "email"; registration and password reset do
    // the same.
    Json body{
        {"identifier", email.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
    putText(body, "cf_token", cfToken);
    RequestOptions request = post(QStringLiteral("auth/login"), std::move(body));
    request.connectTimeoutMs = 15'000;
    request.sendTimeoutMs = 15'000;
    request.receiveTimeoutMs = 20'000;
    // A login is a POST, and this flag opts it in to the replay chain; the other requests here do
    // not set it.
    request.extra.insert(kAllowRetry, true);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    co_return loginDataFromReply(response);
}

QCoro::Task<Json> TessivHttp::registerAccount(std::optional<QString> captcha, std::optional<QString> captchaId,
                                              std::optional<QString> cfToken, QString email,
                                              std::optional<QString> emailCode, QString inviteCode, QString password)
{
    Json body{
        {"identifier", email.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
    putText(body, "invite", inviteCode);
    putText(body, "code", emailCode);
    putText(body, "cf_token", cfToken);
    // The captcha answer means something only together with the id of its captcha, so without an
    // id it is dropped even when the user typed one. With an id it is sent under both key names.
    if (captchaId && !captchaId->isEmpty()) {
        body["captcha_id"] = captchaId->toStdString();
        putText(body, "captcha", captcha);
        putText(body, "captcha_code", captcha);
    }
    const HttpResponse response = co_await _http.fetch(post(QStringLiteral("auth/register"), std::move(body)));
    // The result is the full reply envelope, so a caller has to look under "data" for what the
    // registration gave.
    co_return acceptedOrFail(response, texts().registerFailed(), texts().registerFailedRetryLater());
}

QCoro::Task<> TessivHttp::sendEmailVerify(QString email, bool isForget)
{
    // Type 2 asks for a password reset code and type 1 for the other use of this operation.
    const Json body{{"email", email.toStdString()}, {"type", isForget ? 2 : 1}};
    const HttpResponse response =
        co_await _http.fetch(post(QStringLiteral("common/send_code"), body, mutatingJsonOpts()));
    const Json& reply = response.data;
    if (response.statusCode == 200) {
        if (!reply.is_object()) {
            throw MessageError(texts().sendEmailCodeFailed());
        }
        // Status 200 is not enough: the envelope must be ok and hold data. Otherwise the
        // envelope's failure text is shown, or the general one.
        if (TessivAdapters::isOkEnvelope(reply) && hasData(reply)) {
            co_return;
        }
        throw MessageError(TessivAdapters::failureMessage(reply).value_or(texts().sendEmailCodeFailed()));
    }
    // With any other status the envelope's code is not consulted. The message is shown as it
    // stands, and without one the text names the status, such as 503.
    const QString message = replyMessage(reply);
    throw MessageError(message.isEmpty() ? texts().serverErrorWithStatus(response.statusCode) : message);
}

QCoro::Task<> TessivHttp::resetPassword(QString email, QString emailCode, QString password)
{
    Json body{
        {"identifier", email.toStdString()}, {"email", email.toStdString()}, {"password", password.toStdString()}};
    putText(body, "code", emailCode);
    const HttpResponse response = co_await _http.fetch(post(QStringLiteral("auth/reset"), std::move(body)));
    // The returned envelope is dropped on purpose: what matters is that a refusal throws, so
    // coming back from here is the success.
    acceptedOrFail(response, texts().resetPasswordFailed(), texts().resetPasswordFailedRetryLater());
}

QCoro::Task<bool> TessivHttp::changePassword(QString oldPassword, QString newPassword)
{
    const Json body{{"old_password", oldPassword.toStdString()}, {"new_password", newPassword.toStdString()}};
    const HttpResponse response = co_await _http.fetch(post(QStringLiteral("public/user/changePassword"), body));
    co_return changePasswordAccepted(response);
}

bool TessivHttp::changePasswordAccepted(const HttpResponse& response)
{
    const Json& body = response.data;
    if (!body.is_object()) {
        throw MessageError(texts().changePasswordFailed());
    }
    // Only the boolean true is success; 1, "ok" or an object under "data" counts as a refusal,
    // whatever the status.
    if (const Json& data = jsonField(body, "data"); data.is_boolean() && data.get<bool>()) {
        return true;
    }
    // Only "message" is read here, not "msg", and it is shown even when the status was 200.
    const Json& message = jsonField(body, "message");
    throw MessageError(message.is_null() ? texts().changePasswordFailed() : jsonValueText(message));
}

QCoro::Task<TessivAdapters::CaptchaPair> TessivHttp::captchaGenerate()
{
    const HttpResponse response = co_await _http.fetch(post(QStringLiteral("auth/captcha/generate"), Json::object()));
    const Json& body = response.data;
    if (response.statusCode != 200) {
        // The text is looked for in three steps: what failureMessage() finds, then the raw
        // "message", then a general text with the status.
        std::optional<QString> message = TessivAdapters::failureMessage(body);
        if (!message && !jsonField(body, "message").is_null()) {
            message = jsonValueText(jsonField(body, "message"));
        }
        throw MessageError(message.value_or(texts().captchaLoadFailedWithStatus(response.statusCode)));
    }
    if (!body.is_object()) {
        throw MessageError(texts().captchaLoadFailed());
    }
    // From here on the status is 200, so each remaining way to fail is tested on its own: a
    // refusing envelope, data that is no map, and a captcha without an id.
    if (!TessivAdapters::isOkEnvelope(body)) {
        throw MessageError(TessivAdapters::failureMessage(body).value_or(texts().captchaLoadFailed()));
    }
    const Json& data = jsonField(body, "data");
    if (!data.is_object()) {
        throw MessageError(texts().captchaLoadFailed());
    }
    TessivAdapters::CaptchaPair pair = TessivAdapters::parseCaptchaGenerateData(data);
    // registerAccount() sends the answer only along with an id, so a captcha without one could not
    // be used.
    if (pair.id.isEmpty()) {
        throw MessageError(texts().captchaLoadFailed());
    }
    co_return pair;
}

QCoro::Task<Json> TessivHttp::fetchSiteConfigAsCommConfig(std::shared_ptr<CancelToken> cancelToken)
{
    // This neither reads nor fills siteConfig: each call asks the panel, and the caller can cancel
    // it through the token.
    RequestOptions request = get(QStringLiteral("common/site/config"));
    request.cancelToken = std::move(cancelToken);
    const HttpResponse response = co_await _http.fetch(std::move(request));
    const Json& body = response.data;
    if (response.statusCode == 200 && body.is_object()) {
        if (TessivAdapters::isOkEnvelope(body)) {
            const Json& data = jsonField(body, "data");
            if (data.is_object()) {
                co_return TessivAdapters::siteConfigDataToLegacyCommConfig(data);
            }
        } else if (const std::optional<QString> message = TessivAdapters::failureMessage(body)) {
            throw MessageError(*message);
        }
    }
    throw MessageError(texts().fetchEmailWhitelistConfigFailed());
}

QCoro::Task<std::optional<QList<qint64>>> TessivHttp::fetchUserStat()
{
    const HttpResponse response = co_await _http.fetch(get(QStringLiteral("public/user/getStat")));
    const Json& data = jsonField(response.data, "data");
    // Missing or short data is not an error but an empty result, so the caller can tell "no
    // counters" from a list. [4, 1, 9] gives three counters and [4, 1] gives none; entries beyond
    // the third are kept.
    if (!data.is_array() || data.size() < 3) {
        co_return std::nullopt;
    }
    QList<qint64> counters;
    for (const Json& entry : data) {
        // One entry that is no integer, such as 1.5 or null, discards the whole list, since the
        // counters are known only by their position.
        if (!entry.is_number_integer()) {
            co_return std::nullopt;
        }
        counters << entry.get<qint64>();
    }
    co_return counters;
}

QCoro::Task<QString> TessivHttp::checkIn()
{
    const HttpResponse response = co_await _http.fetch(get(QStringLiteral("public/user/checkin")));
    co_return checkInResult(response.data);
}

QString TessivHttp::checkInResult(const Json& body)
{
    if (!body.is_object()) {
        throw MessageError(texts().checkinFailed());
    }
    const Json& message = jsonField(body, "message");
    // The type is checked before the data, so a numeric message fails even when the check-in
    // itself was accepted.
    if (!message.is_null() && !message.is_string()) {
        throw TypeError(QStringLiteral("check-in message is %1, not text").arg(jsonTypeName(message)));
    }
    const QString text = message.is_string() ? qstr(message) : QString();
    if (!lacksUsableData(body)) {
        // A blank message is replaced, but any other is returned untrimmed. {"data": true,
        // "message": "+50 MB"} gives "+50 MB", while the same message with data false is thrown as
        // a refusal.
        return text.trimmed().isEmpty() ? texts().checkinSuccess() : text;
    }
    // Refused: the panel's own wording says why, but it is not a success.
    if (text.trimmed().isEmpty()) {
        throw MessageError(texts().checkinFailed());
    }
    throw RefusalError(text);
}

QCoro::Task<SubscribeResponse> TessivHttp::fetchSubscribeInfo(std::optional<Json> siteData)
{
    const bool hadSiteData = siteData.has_value();
    if (!siteData) {
        // The site configuration only helps to build the link, so failing to read it is logged and
        // the subscription is fetched all the same, with siteData still empty.
        try {
            siteData = co_await loadSiteConfigForWithdraw();
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("reading the site configuration for the subscription link"));
        }
    }
    const HttpResponse response = co_await _http.fetch(get(QStringLiteral("public/user/subscribe")));
    const Json& body = response.data;
    if (body.is_object()) {
        const QString message = replyMessage(body);
        // Tested before the status so that the panel's own wording wins over the general server
        // error. A message beside usable data is no refusal and is ignored.
        if (!message.isEmpty() && lacksUsableData(body)) {
            throw MessageError(message);
        }
    }
    if (response.statusCode != 200 || response.body.isEmpty()) {
        throw MessageError(texts().getSubscribeInfoFailedServerError());
    }
    if (!body.is_object()) {
        throw MessageError(QString()); // the operation's own failed text
    }
    const QString apiBase = TessivAdapters::normalizeTessivApiBase(_http.options().baseUrl);
    // The adapter gets the whole envelope, together with the base URL and the site data from which
    // a link can be made.
    SubscribeResponse result = TessivAdapters::userSubscribeListToSubscribeResponse(body, apiBase, siteData);
    // The second try is worth its request only when the link is blank and no site data was there
    // to build it from.
    if (!result.data.subscribeUrl.value_or(QString()).trimmed().isEmpty() || siteData || hadSiteData) {
        co_return result;
    }
    // No site data could be had for the link: one more try, else the link-less reply stands.
    try {
        const Json site = co_await loadSiteConfigForWithdraw();
        // The result is replaced only once both the reading and the conversion have worked; if
        // either throws, the first result is still intact.
        result = TessivAdapters::userSubscribeListToSubscribeResponse(body, apiBase, site);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("reading the site configuration for the subscription link again"));
    }
    co_return result;
}

QCoro::Task<UserInfoResponse> TessivHttp::fetchUserInfo()
{
    const HttpResponse response = co_await _http.fetch(get(QStringLiteral("public/user/info")));
    const Json& body = response.data;
    if (body.is_object()) {
        const QString message = replyMessage(body);
        // As in fetchSubscribeInfo(), the panel's reason is taken before the status is judged, so
        // a 403 with a message shows that message rather than the general text.
        if (!message.isEmpty() && lacksUsableData(body)) {
            throw MessageError(message);
        }
    }
    if (response.statusCode != 200 || !body.is_object()) {
        throw MessageError(texts().getUserInfoFailedServerError());
    }
    co_return TessivAdapters::userToUserInfoResponse(body);
}

QCoro::Task<Json> TessivHttp::fetchUserRawMap()
{
    const HttpResponse response = co_await _http.fetch(get(QStringLiteral("public/user/info")));
    // Takes the same row as fetchUserInfo() but leaves it unconverted. The panel's message is not
    // passed on here: every bad reply ends in the one general text.
    if (response.statusCode == 200) {
        if (const std::optional<Json> data = TessivAdapters::mapFromEnvelope(response.data)) {
            co_return *data;
        }
    }
    throw MessageError(texts().getUserInfoFailedServerError());
}

QCoro::Task<> TessivHttp::startNextSubscriptionPeriod()
{
    RequestOptions request = jsonOpts();
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("public/user/newPeriod");
    // Replaces the JSON content type that jsonOpts() has set. The request carries no data, which
    // is why it is put together here and not through post().
    request.contentType = kFormContentType;
    const HttpResponse response = co_await _http.fetch(std::move(request));
    nextPeriodAccepted(response);
}

void TessivHttp::nextPeriodAccepted(const HttpResponse& response)
{
    const Json& body = response.data;
    if (!body.is_object()) {
        throw MessageError(texts().advanceNextPeriodFailed());
    }
    // Needs both status 200 and data other than null or false; an empty object is enough. A
    // refusal with a blank message falls back to the general text, so the user is not shown an
    // empty error.
    if (response.statusCode == 200 && !lacksUsableData(body)) {
        return;
    }
    const Json& message = jsonField(body, "message");
    const QString text = message.is_null() ? QString() : jsonValueText(message);
    throw MessageError(text.trimmed().isEmpty() ? texts().advanceNextPeriodFailed() : text);
}

} // namespace korvel::panel
