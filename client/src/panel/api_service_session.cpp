// Sign-in in either family, the saved session (token and API base, encrypted) with its one renewal at start-up,
// and the subscribe session that subscription calls need first.

#include "panel/api_retry_policy.h"
#include "models/constants.h"
#include "panel/api_service.h"
#include "panel/panel_texts.h"
#include "storage/preferences.h"
#include "storage/secure_preferences.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QHostAddress>
#include <QPointer>

namespace korvel::panel {
namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Text that is not a numeric address leaves the QHostAddress null, which is why both
    // conditions are tested.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// Either pointer may be null. The methods below test for that, and without the secure store the
// session lives in memory only.
void ApiService::setSessionStores(storage::SecurePreferences* secure, storage::Preferences* plain)
{
    _securePreferences = secure;
    _preferences = plain;
    setBaseUrlPersister([this] { return persistApiBaseUrl(); });
}

// The input is checked before any request goes out. A failure from performLogin is then turned
// into a text for the user: timeouts and connection errors have their own, and the rest goes
// through handleError with the general sign-in text.
QCoro::Task<Json> ApiService::login(QString email, QString password, std::optional<QString> cfToken)
{
    // Blanks around a password are part of it; only the e-mail is tidied.
    email = email.trimmed();
    if (email.isEmpty()) {
        throw MessageError(texts().pleaseInputEmail());
    }
    if (password.isEmpty()) {
        throw MessageError(texts().pleaseInputPassword());
    }
    // size() counts UTF-16 units, and a password of exactly kMinPasswordLength passes.
    if (password.size() < kMinPasswordLength) {
        throw MessageError(texts().passwordTooShort());
    }
    // Kept as an exception_ptr because handleError takes the failure in that form. It is rethrown
    // below only to sort it by type.
    std::exception_ptr failure;
    try {
        const Json data = co_await performLogin(email, password, cfToken);
        co_return data;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const MessageError&) {
        // Already carries a text meant for the user, such as the one for a reply without a token,
        // so it passes unchanged.
        throw;
    } catch (const HttpFailure& f) {
        if (f.kind() == HttpFailureKind::connectionTimeout || f.kind() == HttpFailureKind::sendTimeout
            || f.kind() == HttpFailureKind::receiveTimeout) {
            throw MessageError(texts().networkConnectionTimeout());
        }
        if (f.kind() == HttpFailureKind::connectionError) {
            throw MessageError(texts().cannotConnectToServer());
        }
        std::rethrow_exception(handleError(failure, texts().loginFailed()));
    } catch (...) {
        std::rethrow_exception(handleError(failure, texts().loginFailed()));
    }
}

// The order matters: configuration, base URL, the family's sign-in, token, subscribe session. The
// reply's data is returned only after the session has been prepared, so a caller can go straight
// on to subscription calls.
QCoro::Task<Json> ApiService::performLogin(QString email, QString password, std::optional<QString> cfToken)
{
    // Turns null when this object is destroyed. The object may go during any co_await, so this is
    // tested before members are used again.
    const QPointer self(this);
    // Comes before the base URL and the family are read, so that both are taken after the
    // configuration has had its chance to load.
    co_await _config.ensureOssConfigLoaded();
    if (!self) {
        throw MessageError(texts().loginFailed());
    }
    const QUrl base(_http->options().baseUrl);
    if (base.scheme() == QStringLiteral("http") && !isLoopbackHost(base.host())) {
        // Kept for panels the remote configuration lists without TLS, but worth a line in the log.
        CommonPrint::log(QStringLiteral("Signing in over plain http to ") + base.host(), LogLevel::warning);
    }
    Json data;
    if (isTessiv()) {
        data = co_await tessivHttp().login(email, password, cfToken);
    } else {
        data = co_await classicLogin(email, password, cfToken);
    }
    if (!self) {
        throw MessageError(texts().loginFailed());
    }
    const QString token = TessivHttp::loginToken(data);
    // A reply without a token is a failed sign-in even if the request went through. Nothing has
    // been stored at this point, so an earlier token stays as it was.
    if (token.isEmpty()) {
        throw MessageError(texts().loginFailedRetry());
    }
    // Puts the token in memory before the store is written, so the session preparation that
    // follows runs with the new token. That preparation logs its errors instead of throwing them
    // and so cannot turn a good sign-in into a failed one.
    co_await saveToken(token);
    if (self) {
        co_await prepareSubscribeSession();
    }
    co_return data;
}

QCoro::Task<Json> ApiService::classicLogin(QString email, QString password, std::optional<QString> cfToken)
{
    RequestOptions request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/passport/auth/login");
    request.contentType = kFormContentType;
    // Error statuses are let through as replies, so that loginDataFromReply can judge the body in
    // those cases too.
    request.acceptance = StatusAcceptance::any;
    request.extra.insert(kAllowRetry, true);
    Json fields{{"email", email.toStdString()}, {"password", password.toStdString()}};
    // The field is left out altogether when there is no token, rather than sent empty.
    if (cfToken && !cfToken->isEmpty()) {
        fields["cf_token"] = cfToken->toStdString();
    }
    request.data = std::move(fields);
    const HttpResponse response = co_await _http->fetch(withInteractiveTimeout(std::move(request)));
    co_return TessivHttp::loginDataFromReply(response);
}

// Memory is set first and the store second. A failed write is only logged: the session works until
// the program ends but is not there to be restored at the next start.
QCoro::Task<> ApiService::saveToken(QString token)
{
    _authorization = token;
    if (!_securePreferences) {
        co_return;
    }
    try {
        co_await _securePreferences->setString(kAuthTokenKey, token);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("saving the panel token"));
    }
}

QCoro::Task<> ApiService::loadSavedToken()
{
    if (!_securePreferences) {
        co_return;
    }
    const QPointer self(this);
    try {
        const std::optional<QString> token = co_await _securePreferences->getString(kAuthTokenKey);
        // Without a usable saved token _authorization is left alone, not reset.
        if (self && token && !token->isEmpty()) {
            _authorization = token;
        }
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("reading the saved panel token"));
    }
}

// Memory is cleared before the first suspension, so the account counts as signed out at once,
// however long removing the stored token takes or whether it fails.
QCoro::Task<> ApiService::clearSavedToken()
{
    clearTessivCaches();
    _authorization.reset();
    if (!_securePreferences) {
        co_return;
    }
    try {
        co_await _securePreferences->remove(kAuthTokenKey);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("removing the saved panel token"));
    }
}

// The new base takes effect at once and is saved in the background. A missing or empty one still
// reaches changeApiBase but does not overwrite the saved address.
void ApiService::updateBaseUrl(const std::optional<QString>& url)
{
    std::optional<QString> base = url;
    if (base && !base->trimmed().isEmpty() && isTessiv()) {
        base = TessivAdapters::normalizeTessivApiBase(*base);
    }
    changeApiBase(base);
    if (base && !base->isEmpty() && _securePreferences) {
        detached(_securePreferences->setString(kApiBaseUrlKey, *base), this);
    }
}

// An empty base is not written, so the address saved earlier remains for the next start.
QCoro::Task<> ApiService::persistApiBaseUrl()
{
    const QString base = currentApiBaseUrl().value_or(QString());
    if (base.isEmpty() || !_securePreferences) {
        co_return;
    }
    try {
        co_await _securePreferences->setString(kApiBaseUrlKey, base);
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("saving the API base"));
    }
}

QCoro::Task<> ApiService::loadSavedApiBaseUrl()
{
    const QPointer self(this);
    try {
        // Must come before the saved address is used, because the cached panel kind decides below
        // whether that address is normalised.
        co_await _config.loadCachedOssPanelKind();
        if (!self || !_securePreferences) {
            co_return;
        }
        const std::optional<QString> saved = co_await _securePreferences->getString(kApiBaseUrlKey);
        if (!self || !saved || saved->isEmpty()) {
            co_return;
        }
        setCurrentApiBaseUrl(_config.cachedApiUsesTessivRoutes() ? TessivAdapters::normalizeTessivApiBase(*saved)
                                                                 : *saved);
        applyBaseUrl();
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("restoring the saved API base"));
    }
}

// Concurrent callers share one renewal: the first runs it, the others await its future and get the
// same result. The slot is emptied at the end, so a later call starts a new renewal.
QCoro::Task<bool> ApiService::refreshTokenOnAppStartup()
{
    if (_startupSession) {
        // A copy, because _startupSession may be reset while this caller waits.
        const Future<bool> running = *_startupSession;
        const bool renewed = co_await running;
        co_return renewed;
    }
    const Completer<bool> done;
    // Set before the first suspension, so that a call arriving during the renewal finds it and
    // does not start a second sign-in.
    _startupSession = done.future();
    const QPointer self(this);
    bool renewed = false;
    try {
        renewed = co_await performStartupRefresh();
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("renewing the session at start-up"));
    }
    if (self) {
        // Emptied before the future completes, so that waiters resumed by it no longer see a
        // renewal running.
        _startupSession.reset();
    }
    // Reached after a failure and after the object's end as well, otherwise the waiters would
    // never resume. The completer is a local, so this needs no member.
    done.complete(renewed);
    co_return renewed;
}

// Renews by signing in again with the saved e-mail and password. Without a token in memory, a base
// URL or both credentials it returns false and sends no sign-in, so a signed-out user is not
// signed in again.
QCoro::Task<bool> ApiService::performStartupRefresh()
{
    if (_authorization.value_or(QString()).isEmpty() || currentApiBaseUrl().value_or(QString()).isEmpty()) {
        co_return false;
    }
    const QPointer self(this);
    co_await _config.ensureOssConfigLoaded();
    if (!self || !_securePreferences) {
        co_return false;
    }
    const std::optional<QString> savedEmail = co_await _securePreferences->getString(kEmailKey);
    const QString email = savedEmail.value_or(QString()).trimmed();
    if (!self) {
        co_return false;
    }
    // The password exactly as saved: blanks around it belong to it.
    const std::optional<QString> password = co_await _securePreferences->getString(kPasswordKey);
    if (!self || email.isEmpty() || password.value_or(QString()).isEmpty()) {
        co_return false;
    }
    // Set only around the sign-in. The failure is caught rather than passed on so that the flag is
    // cleared on both outcomes; left set, it would make awaitStartupSessionReady return at once
    // from then on.
    _startupSigningIn = true;
    std::exception_ptr failure;
    try {
        co_await login(email, *password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    _startupSigningIn = false;
    if (failure) {
        co_return false;
    }
    if (_preferences) {
        // Milliseconds since the epoch, written only after a successful sign-in.
        co_await _preferences->setInt(kLastTokenRefreshAtKey, _clock.now().toMSecsSinceEpoch());
    }
    co_return true;
}

// Returns at once when no renewal is running. Whether the renewal succeeded is not looked at:
// callers only want it out of the way before they send their own requests.
QCoro::Task<> ApiService::awaitStartupSessionReady(qint64 timeoutMs)
{
    // The renewal's own sign-in prepares the subscribe session, which would otherwise wait for itself.
    if (_startupSigningIn || !_startupSession) {
        co_return;
    }
    const Future<bool> running = *_startupSession;
    co_await running.wait(_clock, timeoutMs);
}

// Waits for checks already running before deciding whether one of its own is needed, since they
// may supply what is missing. Errors are logged and not thrown, so the caller's request still goes
// out and reports its own failure.
QCoro::Task<> ApiService::prepareSubscribeSession()
{
    const QPointer self(this);
    try {
        co_await _config.awaitAvailabilityCheckIfInFlight();
        if (!self) {
            co_return;
        }
        co_await awaitStartupSessionReady(kSubscribeSessionStartupWaitMs);
        if (!self) {
            co_return;
        }
        const std::optional<RemoteConfig> config = _config.currentConfig();
        // One gap is enough: with a base URL and a ready host, a user agent of blanks alone still
        // leads to a check.
        const bool needsCheck = !config || config->subscriptionUserAgent.trimmed().isEmpty()
                                || currentApiBaseUrl().value_or(QString()).isEmpty() || !_config.isHostReady();
        if (needsCheck) {
            // Started as a future so that the wait for it can be given a limit.
            const Future<bool> check = startFuture(_config.checkAvailability(false));
            co_await check.wait(_clock, kSubscribeSessionCheckLimitMs);
            if (!self) {
                co_return;
            }
        }
        if (isTessiv()) {
            co_await loadTessivSiteDataIfNeeded();
        }
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("preparing the subscribe session"));
    }
}

// Kept data is returned without a request. A failed read gives none and caches nothing, so the
// next call tries again.
QCoro::Task<std::optional<Json>> ApiService::loadTessivSiteDataIfNeeded()
{
    if (const std::optional<Json>& kept = _config.tessivSiteData()) {
        const std::optional<Json> copy = kept;
        co_return copy;
    }
    const QPointer self(this);
    try {
        const Json site = co_await tessivHttp().loadSiteConfigForWithdraw();
        if (self) {
            _config.cacheTessivSiteData(site);
        }
        co_return site;
    } catch (const std::exception&) {
        CommonPrint::logCaught(QStringLiteral("reading the Tessiv site data"), LogLevel::debug);
    }
    co_return std::nullopt;
}

} // namespace korvel::panel
