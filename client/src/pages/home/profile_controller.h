#pragma once

// The account tab's state: the user info and subscription info it shows (copies of the panel notifiers' values),
// loading, the error view, the e-mail mask, visible and silent refreshes through the panel action, the move to the
// login screen after an ended session, the logout sequence and the renew flow's plan lookup.

#include "async/clock.h"
#include "models/panel_account.h"
#include "models/panel_plan.h"
#include "pages/commerce/plan_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace korvel::state {
class Container;
}

namespace korvel::home {

// What the tab calls beyond the container; the screen fills it from the application, a test from stand-ins.
struct ProfileHooks {
    // The panel action's refresh (force, include the subscription info, swallow errors).
    std::function<QCoro::Task<>(bool force, bool includeSubscribe, bool swallowErrors)> refreshPanel;
    std::function<bool(std::exception_ptr)> isSessionInvalid;
    // Clears the session and replaces the stack with the login screen; runs at most once at a time.
    std::function<QCoro::Task<>()> navigateToLoginAfterSessionExpired;
    // The logout steps, in the order they run.
    std::function<QCoro::Task<bool>()> confirmLogout;
    std::function<QCoro::Task<>()> clearLocalPanelSession;
    std::function<void()> resetTicketUnread;
    std::function<QCoro::Task<>()> clearSubscriptionProfile;
    std::function<QCoro::Task<>()> updateTray;
    std::function<void()> replaceWithLogin;
    // The renew flow.
    std::function<QCoro::Task<PlanDetail>(qint64 planId)> fetchPlanDetail;
    std::function<void(bool shown)> setPlanLoading;
    std::function<void(const PlanDetail& plan)> openPlanDetail;
    std::function<void()> toPlans;
    std::function<void(const QString& text, bool error)> showSnackBar;
    // The Store switch of the remote configuration in force (1 without one).
    std::function<bool()> canShowStore;
};

// The tab's text for a failure: "Exception: " dropped, time-outs and failed connections in the user's words.
QString formatProfileError(const QString& text);

class ProfileController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPlanDetailLimitMs = commerce::kPlanLookupLimitMs;

    // container and clock outlive the controller.
    ProfileController(state::Container& container, Clock& clock, ProfileHooks hooks, QObject* parent = nullptr);

    const std::optional<UserInfo>& userInfo() const { return _userInfo; }
    const std::optional<SubscribeInfo>& subscribeInfo() const { return _subscribeInfo; }
    bool loading() const { return _loading; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    bool emailVisible() const { return _emailVisible; }
    bool canShowStore() const;

    // The first load: cached records show at once and are refreshed silently; else a visible refresh.
    QCoro::Task<> loadDataIfNeeded();
    // Never fails. silent: no spinner and no error.
    QCoro::Task<> fetchData(bool silent = false);
    // The refresh button, the pull and "Retry".
    QCoro::Task<> refresh() { return fetchData(false); }
    void toggleEmailVisible();
    QCoro::Task<> handleAuthExpired();
    QCoro::Task<> handleLogout();
    // The renew flow for planId; does nothing while the store is off.
    QCoro::Task<> navigateToPlanDetail(qint64 planId);
    // "Buy a plan"; does nothing while the store is off.
    void buyPlan();
    // Shows the notifiers' records again (after a balance top-up).
    void reloadFromNotifiers();

signals:
    void changed();

private:
    void apply(const std::optional<UserInfo>& user, const std::optional<SubscribeInfo>& info, bool endLoading);
    void updateSubscriptionStatus();

    state::Container& _container;
    Clock& _clock;
    ProfileHooks _hooks;
    std::optional<UserInfo> _userInfo;
    std::optional<SubscribeInfo> _subscribeInfo;
    bool _loading = true;
    std::optional<QString> _errorMessage;
    bool _emailVisible = true;
};

} // namespace korvel::home
