#pragma once

// The end of a panel session: recognising a failure that says the session has expired, and returning to the
// login screen after clearing everything that belonged to the session. What lives above the panel client (the
// account notifiers, the dashboard's prompts, the subscription profile, navigation) comes in as hooks that the
// application wires.

#include "async/lifetime.h"
#include "panel/api_service.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace korvel::panel {

// True for the panel's own expiry wording ("未登录", "登录已过期", "token is expired", a reply that is exactly
// "Unauthenticated" or "Unauthorized"), an HTTP 401 or 403 as the client reports it, and the client's own
// signed-out texts. A word inside some other text does not count.
bool isSessionInvalidApiError(const QString& text);
// The same for a failure: a reply with status 401 or 403, else the failure's text.
bool isSessionInvalidApiError(const std::exception_ptr& failure);

class SessionExpiry {
public:
    struct Hooks {
        // Whether the application is in the foreground; none counts as yes.
        std::function<bool()> isAppInForeground;
        // Clears the account's cached records and refresh times; a failure stops it and is logged.
        std::function<QCoro::Task<>()> clearAccountState;
        // Lets the once-per-sign-in prompts (check-in, notice pop-up) show again.
        std::function<void()> resetSignInPrompts;
        // Deletes the subscription profile; logs its own failures.
        std::function<QCoro::Task<>()> clearSubscriptionProfile;
        // Opens the login screen with nothing beneath it.
        std::function<void()> openLogin;
    };

    // api is not owned and must outlive this object.
    SessionExpiry(ApiService& api, Hooks hooks);

    // Single flight: expiries reported while one runs are dropped; in the background nothing happens.
    QCoro::Task<> navigateToLoginAfterSessionExpired();
    // The token and everything the account screens keep of the session.
    QCoro::Task<> clearLocalPanelSession();
    bool isReturningToLogin() const { return _returningToLogin; }

private:
    ApiService& _api;
    Hooks _hooks;
    bool _returningToLogin = false;
    Lifetime _lifetime;
};

} // namespace korvel::panel
