// The account operations of the sign-up, password and dashboard screens in both families: registration, the
// e-mail code, password reset and change, the Tessiv captcha, the sign-in screens' site flags, the user's counters
// and the daily check-in.

#include "panel/api_retry_policy.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::panel {
namespace {

// Tests for null only, so a "data" of false, 0, an empty string or an empty array still counts as
// present.
bool hasData(const Json& body) { return !jsonField(body, "data").is_null(); }

RequestOptions classicGet(const QString& path)
{
    RequestOptions request;
    request.path = path;
    return request;
}

// A missing or empty value leaves the key out altogether, so the server sees no such field rather
// than an empty one.
void putText(Json& fields, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty()) {
        fields[key] = value->toStdString();
    }
}

// The classic reply's "message" as sent, when present.
std::optional<QString> classicMessage(const Json& body)
{
    // A message that is present but empty still comes back as a value, so the value_or fallbacks
    // of the callers apply only when it is null.
    const Json& message = jsonField(body, "message");
    return message.is_null() ? std::nullopt : std::optional<QString>(jsonValueText(message));
}

// The e-mail whitelist entries as texts, blanks dropped, each beginning with "@".
void processCommConfig(Json& config)
{
    // Edits the config in place and leaves it alone when the list is absent or not an array. The
    // list ["a.com", null, "@b.com"] becomes ["@a.com", "@b.com"]. A second pass changes nothing,
    // which matters because a config is processed both before caching and when read back from the
    // cache.
    const auto it = config.find("email_whitelist_suffix");
    if (it == config.end() || !it->is_array()) {
        return;
    }
    Json& list = *it;
    Json processed = Json::array();
    for (const Json& entry : list) {
        QString text = entry.is_null() ? QString() : jsonValueText(entry);
        if (text.isEmpty()) {
            continue;
        }
        if (!text.startsWith(u'@')) {
            text.prepend(u'@');
        }
        processed.push_back(text.toStdString());
    }
    // The loop reads from this same list, so the result is gathered apart and moved in only once
    // the iteration is over.
    list = std::move(processed);
}

// Anything that is not a number is read as decimal text, and the whole trimmed text must parse: "
// 12 " gives 12, while "12.5", an empty text or a value beyond 64 bits gives none.
std::optional<qint64> integerFromText(const Json& entry)
{
    if (entry.is_number()) {
        return TessivAdapters::ni(entry);
    }
    bool ok = false;
    const qint64 value = (entry.is_string() ? qstr(entry) : jsonValueText(entry)).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Every entry as an integer; none when one does not read as one or fewer than three are given.
std::optional<QList<qint64>> coerceIntList(const Json& data)
{
    if (!data.is_array() || data.size() < 3) {
        return std::nullopt;
    }
    QList<qint64> counters;
    for (const Json& entry : data) {
        const std::optional<qint64> value = integerFromText(entry);
        // One unreadable entry voids the whole list, since skipping it would shift the positions
        // of the later counters: [1, "2", 3] gives 1, 2, 3, but [1, "x", 3] gives none. Entries
        // after the third are kept.
        if (!value) {
            return std::nullopt;
        }
        counters << *value;
    }
    return counters;
}

} // namespace

// Success is judged by a non-null "data", and the caller receives the whole reply body, not just
// that field. No not-logged-in text is given to the operation, unlike in changePassword.
QCoro::Task<Json> ApiService::registerAccount(std::optional<QString> captcha, std::optional<QString> captchaId,
                                              std::optional<QString> cfToken, QString email,
                                              std::optional<QString> emailCode, QString inviteCode, QString password)
{
    const PanelOperation operation{std::nullopt, texts().registerFailed()};
    // This function is no coroutine itself, so its parameters are gone once it returns the task.
    // The closures therefore hold copies; captured references would dangle when the request runs
    // later.
    auto tessiv = [=, this] {
        return tessivHttp().registerAccount(captcha, captchaId, cfToken, email, emailCode, inviteCode, password);
    };
    auto classic = [=, this]() -> QCoro::Task<Json> {
        // These four fields are sent in every case, with "email_code" empty when no code was
        // given. The captcha fields below are added only when they hold text.
        Json fields{{"email", email.toStdString()},
                    {"password", password.toStdString()},
                    {"invite_code", inviteCode.toStdString()},
                    {"email_code", emailCode.value_or(QString()).toStdString()}};
        putText(fields, "captcha_id", captchaId);
        putText(fields, "captcha", captcha);
        putText(fields, "cf_token", cfToken);
        const HttpResponse response =
            co_await _http->fetch(formPost(QStringLiteral("/passport/auth/register"), std::move(fields)));
        const Json& body = response.data;
        if (!body.is_object()) {
            throw MessageError(texts().registerFailed());
        }
        if (!hasData(body)) {
            throw MessageError(classicMessage(body).value_or(texts().registerFailedRetryLater()));
        }
        co_return body;
    };
    return runOperation<Json>(operation, tessiv, classic);
}

// The isForget flag reaches the Tessiv request only; the classic request is the same for sign-up
// and password reset.
QCoro::Task<> ApiService::sendEmailVerify(QString email, bool isForget)
{
    const PanelOperation operation{std::nullopt, texts().sendEmailCodeFailed()};
    auto tessiv = [=, this] { return tessivHttp().sendEmailVerify(email, isForget); };
    auto classic = [=, this]() -> QCoro::Task<> {
        RequestOptions request = formPost(QStringLiteral("/passport/comm/sendEmailVerify"),
                                          Json{{"email", email.toStdString()}, {"recaptcha_data", ""}});
        // Marks the request as not to be repeated, as a second attempt could mail the user another
        // code.
        request.extra.insert(kNoRetry, true);
        const HttpResponse response = co_await _http->fetch(std::move(request));
        const Json& body = response.data;
        // Only status 200 together with a non-null "data" ends normally; each other path below
        // throws.
        if (response.statusCode == 200) {
            if (!body.is_object()) {
                throw MessageError(texts().sendEmailCodeFailed());
            }
            if (hasData(body)) {
                co_return;
            }
            throw MessageError(classicMessage(body).value_or(texts().sendEmailCodeFailed()));
        }
        // For other statuses the text is taken from "message", then "msg", then a text naming the
        // status. A 500 reply with {"msg": "busy"} shows "busy", and a body that is no object goes
        // straight to the status text.
        std::optional<QString> message;
        if (body.is_object()) {
            message = classicMessage(body);
            if (!message && !jsonField(body, "msg").is_null()) {
                message = jsonValueText(jsonField(body, "msg"));
            }
        }
        throw MessageError(message.value_or(texts().serverErrorWithStatus(response.statusCode)));
    };
    return runOperation<void>(operation, tessiv, classic);
}

QCoro::Task<> ApiService::resetPassword(QString email, QString emailCode, QString password)
{
    const PanelOperation operation{std::nullopt, texts().resetPasswordFailed()};
    auto tessiv = [=, this] { return tessivHttp().resetPassword(email, emailCode, password); };
    auto classic = [=, this]() -> QCoro::Task<> {
        // Built apart from the await: see the coroutine rules in DEVELOPING.md.
        Json fields{{"email", email.toStdString()},
                    {"password", password.toStdString()},
                    {"email_code", emailCode.toStdString()}};
        RequestOptions request = formPost(QStringLiteral("/passport/auth/forget"), std::move(fields));
        const HttpResponse response = co_await _http->fetch(std::move(request));
        const Json& body = response.data;
        if (!body.is_object()) {
            throw MessageError(texts().resetPasswordFailed());
        }
        if (hasData(body)) {
            co_return;
        }
        // Kept optional so that the log line can show an empty reason while the user gets the
        // retry-later text instead.
        const std::optional<QString> message = classicMessage(body);
        CommonPrint::log(texts().resetPasswordFailed() + QStringLiteral(": ") + message.value_or(QString()));
        throw MessageError(message.value_or(texts().resetPasswordFailedRetryLater()));
    };
    return runOperation<void>(operation, tessiv, classic);
}

QCoro::Task<bool> ApiService::changePassword(QString oldPassword, QString newPassword)
{
    const PanelOperation operation{texts().notLoggedInCannotChangePassword(), texts().changePasswordFailed()};
    auto tessiv = [=, this] { return tessivHttp().changePassword(oldPassword, newPassword); };
    auto classic = [=, this]() -> QCoro::Task<bool> {
        RequestOptions request;
        request.method = QStringLiteral("POST");
        request.path = QStringLiteral("/user/changePassword");
        // Lets error statuses through as ordinary replies, so that changePasswordAccepted judges
        // status and body itself.
        request.acceptance = StatusAcceptance::any;
        request.data = Json{{"old_password", oldPassword.toStdString()}, {"new_password", newPassword.toStdString()}};
        const HttpResponse response = co_await _http->fetch(std::move(request));
        co_return TessivHttp::changePasswordAccepted(response);
    };
    return runOperation<bool>(operation, tessiv, classic);
}

QCoro::Task<TessivAdapters::CaptchaPair> ApiService::fetchTessivCaptchaGenerate()
{
    // Goes straight to the Tessiv client without runOperation, so no operation text is applied
    // here and failures reach the caller as that client throws them.
    return tessivHttp().captchaGenerate();
}

QCoro::Task<Json> ApiService::fetchEmailWhitelistConfig()
{
    // The service may be destroyed while a request is awaited. This pointer then turns null, and
    // it must be checked after each await before a member is touched; the caller gets an empty
    // object in that case.
    const QPointer self(this);
    co_await _config.ensureOssConfigLoaded();
    if (!self) {
        co_return Json::object();
    }
    // Without a base URL there is no host to ask, so the availability check runs first and its
    // failure ends the call.
    if (currentApiBaseUrl().value_or(QString()).trimmed().isEmpty()) {
        const bool available = co_await _config.checkAvailability(false);
        if (!self) {
            co_return Json::object();
        }
        if (!available) {
            throw MessageError(texts().cannotConnectApiHost());
        }
    }
    // Read after the awaits above, so that a change of family made during them is seen.
    const bool tessiv = isTessiv();
    // A cached config serves only the family it came from; after a switch between families it is
    // fetched anew.
    if (_config.commConfig() && _config.commConfigFromTessiv() == tessiv) {
        // A copy, so the processing below does not alter the cached entry.
        Json cached = *_config.commConfig();
        processCommConfig(cached);
        co_return cached;
    }
    const Json config = co_await gatedCommConfigRequest(tessiv);
    co_return config;
}

QCoro::Task<Json> ApiService::gatedCommConfigRequest(bool tessiv)
{
    // The family is captured as the caller determined it, so the fetch agrees with the cache check
    // made just before. The token handed in by executeRequest is passed on to the config request
    // of either family.
    std::function<QCoro::Task<Json>(std::shared_ptr<CancelToken>)> call =
        [this, tessiv](std::shared_ptr<CancelToken> token) { return fetchCommConfigFromPanel(tessiv, token); };
    return executeRequest<Json>(std::move(call));
}

QCoro::Task<Json> ApiService::fetchCommConfigFromPanel(bool tessiv, std::shared_ptr<CancelToken> cancelToken)
{
    const QPointer self(this);
    if (tessiv) {
        Json config = co_await tessivHttp().fetchSiteConfigAsCommConfig(cancelToken);
        if (!self) {
            co_return config;
        }
        // Processing comes before caching, so the cached copy already has its suffixes in the "@"
        // form. The flag true records the Tessiv family for the later cache check.
        processCommConfig(config);
        _config.cacheCommConfig(config, true);
        // The site data is an extra: when loading it fails, the error is logged and the config,
        // already cached, is still returned.
        try {
            const Json site = co_await tessivHttp().loadSiteConfigForWithdraw();
            if (self) {
                _config.cacheTessivSiteData(site);
            }
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("keeping the Tessiv site data beside the site flags"));
        }
        co_return config;
    }
    RequestOptions request = withInteractiveTimeout(classicGet(QStringLiteral("/guest/comm/config")));
    request.cancelToken = std::move(cancelToken);
    const HttpResponse response = co_await _http->fetch(std::move(request));
    if (!self) {
        co_return Json::object();
    }
    const Json& data = jsonField(response.data, "data");
    // Throws before anything is cached, so a malformed reply does not replace an earlier config.
    if (!data.is_object()) {
        throw MessageError(texts().fetchEmailWhitelistConfigFailed());
    }
    Json config = data;
    processCommConfig(config);
    _config.cacheCommConfig(config, false);
    co_return config;
}

QCoro::Task<std::optional<QList<qint64>>> ApiService::fetchUserStat()
{
    // Callers that arrive while a fetch is under way join it instead of sending a second request.
    // The local shared pointer keeps the flight alive during the await even if the member is reset
    // meanwhile.
    std::shared_ptr<Flight<std::optional<QList<qint64>>>> flight = _userStatInFlight;
    if (!flight) {
        flight = Flight<std::optional<QList<qint64>>>::startIn(_userStatInFlight, performFetchUserStat());
    }
    const std::optional<QList<qint64>> counters = co_await flight->join();
    co_return counters;
}

QCoro::Task<std::optional<QList<qint64>>> ApiService::performFetchUserStat()
{
    // Without a token no request is sent, and the caller gets none rather than an error.
    if (!getToken()) {
        co_return std::nullopt;
    }
    try {
        if (isTessiv()) {
            const std::optional<QList<qint64>> counters = co_await tessivHttp().fetchUserStat();
            co_return counters;
        }
        RequestOptions request = classicGet(QStringLiteral("/user/getStat"));
        // Client error statuses are not treated as failures here; such a reply without a usable
        // "data" list simply yields none through coerceIntList.
        request.acceptance = StatusAcceptance::belowServerError;
        const HttpResponse response = co_await _http->fetch(std::move(request));
        co_return coerceIntList(jsonField(response.data, "data"));
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("fetching the user's counters"), LogLevel::debug);
    }
    co_return std::nullopt;
}

QCoro::Task<QString> ApiService::checkIn()
{
    const PanelOperation operation{texts().pleaseLogin(), texts().checkinFailed()};
    auto tessiv = [this] { return tessivHttp().checkIn(); };
    auto classic = [this]() -> QCoro::Task<QString> {
        const HttpResponse response = co_await _http->fetch(classicGet(QStringLiteral("/user/checkin")));
        // The classic reply is read by a static helper of the Tessiv client, so a change there
        // affects this path too.
        co_return TessivHttp::checkInResult(response.data);
    };
    return runOperation<QString>(operation, tessiv, classic);
}

} // namespace korvel::panel
