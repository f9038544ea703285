/*
 * Decides whether a failure means that the panel session is over, and takes the user back to the
 * login screen. Recognition works on text, with an HTTP status looked at first when the failure
 * carries a reply. The return clears the saved token, the account state and the prompts, then the
 * subscription profile, and opens the login screen last. A flag keeps a second return from
 * starting meanwhile, and lifetime watches guard the steps that follow a wait.
 */
#include "panel/session_expiry.h"

#include "panel/panel_error.h"
#include "panel/panel_texts.h"
#include "util/common_print.h"

#include <QRegularExpression>

namespace korvel::panel {

bool isSessionInvalidApiError(const QString& text)
{
    for (const char* wording : {"未登录", "登陆已过期", "登录已过期"}) {
        if (text.contains(QString::fromUtf8(wording))) {
            return true;
        }
    }
    // Matches "Token expired" and "token is expired" in any case, but not "token has expired".
    static const QRegularExpression expired(QStringLiteral("token\\s+(is\\s+)?expired"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (expired.match(text).hasMatch()) {
        return true;
    }
    // Whole replies only: "Unauthorized" inside a longer text may be about anything (a payment, a proxy).
    const QString reply = text.trimmed().remove(QRegularExpression(QStringLiteral("\\.$")));
    // One final full stop is dropped first, so "Unauthorized." counts while "Payment Unauthorized"
    // does not. The comparison is case-sensitive.
    if (reply == QStringLiteral("Unauthenticated") || reply == QStringLiteral("Unauthorized")) {
        return true;
    }
    // The status as the client's own failure texts write it.
    for (const char* status :
         {"status: 401", "HTTP 401", "statusCode: 401", "status: 403", "HTTP 403", "statusCode: 403"}) {
        static const QRegularExpression digitAfter(QStringLiteral("^\\d"));
        const qsizetype at = text.indexOf(QString::fromLatin1(status));
        // The status must not run on into a longer number: "HTTP 401: denied" counts, "HTTP 4010"
        // does not.
        if (at >= 0 && !digitAfter.match(text.mid(at + qstrlen(status))).hasMatch()) {
            return true;
        }
    }
    const l10n::AppLocalizationTexts& t = texts();
    for (const QString& own : {t.loginStatusExpired(), t.notLoggedInCannotGetUserInfo(),
                               t.notLoggedInCannotGetSubscribe(), t.notLoggedInCannotGetAuth()}) {
        // An empty translation has to be skipped, because every string contains the empty one and
        // any failure would then look like an expired session.
        if (!own.isEmpty() && text.contains(own)) {
            return true;
        }
    }
    return false;
}

bool isSessionInvalidApiError(const std::exception_ptr& failure)
{
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure& f) {
        if (f.response() && (f.response()->statusCode == 401 || f.response()->statusCode == 403)) {
            return true;
        }
        return isSessionInvalidApiError(f.message());
    } catch (const Error& e) {
        return isSessionInvalidApiError(e.message());
    } catch (const std::exception& e) {
        return isSessionInvalidApiError(QString::fromUtf8(e.what()));
    }
}

SessionExpiry::SessionExpiry(ApiService& api, Hooks hooks) : _api(api), _hooks(std::move(hooks)) {}

QCoro::Task<> SessionExpiry::navigateToLoginAfterSessionExpired()
{
    if (_returningToLogin) {
        co_return;
    }
    // Tested before the flag is set, so an expiry ignored in the background does not block the
    // next one in the foreground.
    if (_hooks.isAppInForeground && !_hooks.isAppInForeground()) {
        co_return;
    }
    _returningToLogin = true;
    const LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        // A failure here or in the next step skips the steps after it, the login screen included,
        // and reaches the caller.
        co_await clearLocalPanelSession();
        if (alive && _hooks.clearSubscriptionProfile) {
            co_await _hooks.clearSubscriptionProfile();
        }
        if (alive && _hooks.openLogin) {
            _hooks.openLogin();
        }
    } catch (...) {
        failure = std::current_exception(); // handed on below, after the flag is cleared
    }
    // Cleared after a failure too, or later expiries would be dropped for good. When this object
    // has gone, the flag has gone with it.
    if (alive) {
        _returningToLogin = false;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> SessionExpiry::clearLocalPanelSession()
{
    const LifetimeWatch alive = _lifetime.watch();
    co_await _api.clearSavedToken();
    if (!alive) {
        co_return;
    }
    // A standard exception from this hook is only logged, so the prompts are still reset; a
    // failure to clear the token is passed on instead.
    if (_hooks.clearAccountState) {
        try {
            co_await _hooks.clearAccountState();
        } catch (const std::exception&) {
            CommonPrint::logCaught(QStringLiteral("clearLocalPanelSession provider cleanup"));
        }
    }
    if (alive && _hooks.resetSignInPrompts) {
        _hooks.resetSignInPrompts();
    }
}

} // namespace korvel::panel
