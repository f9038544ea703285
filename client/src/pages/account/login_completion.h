#pragma once

// The end of every successful sign-in: the previous account's subscription profile, notices and once-per-login
// prompts go, the new account's data starts loading in the background, the tray and the dashboard page follow,
// the home screen is told of the login and opened.

#include "async/clock.h"
#include "base/enumeration.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::account {

KORVEL_ENUM(PanelLoginNavigation, replace, resetStack)

// The steps of the completion; a missing one is skipped.
struct LoginCompletionSteps {
    std::function<QCoro::Task<>()> clearSubscriptionProfile;
    // The account and then the currency symbol; runs beside the rest.
    std::function<QCoro::Task<>()> fetchUserInfo;
    std::function<QCoro::Task<>()> refreshCurrency;
    std::function<void()> invalidateNotices;
    std::function<void()> resetSignInPrompts;
    std::function<QCoro::Task<>()> updateTray;
    // Selects the dashboard when the navigation offers it.
    std::function<void()> selectDashboard;
    std::function<void()> notifyLoginSuccess;
    // Opens the home route from page.
    std::function<QCoro::Task<>(QWidget* page, PanelLoginNavigation mode)> navigateHome;
    Clock* clock = nullptr;

    static LoginCompletionSteps fromContext(const screen::ScreenContext& context);
};

inline constexpr qint64 kLoginPrefetchLimitMs = 12'000;

// page is the calling screen: once it is gone, nothing that touches the user interface runs.
QCoro::Task<> completePanelLogin(LoginCompletionSteps steps, QPointer<QWidget> page,
                                 PanelLoginNavigation mode = PanelLoginNavigation::replace);
QCoro::Task<> completePanelLogin(const screen::ScreenContext& context, QPointer<QWidget> page,
                                 PanelLoginNavigation mode = PanelLoginNavigation::replace);

// The background prefetch: the account within 12 s, then the currency symbol. Never fails; logs its failures.
QCoro::Task<> prefetchLoginPanelData(LoginCompletionSteps steps);

// The navigation to the home route: replacing the calling route, or removing every route.
QCoro::Task<> navigateToHome(QWidget* page, PanelLoginNavigation mode);

} // namespace korvel::account
