/*
 * Keeps the account tab's copies of the user and subscription records and settles whether the tab
 * is loading, failed or has data. Records arrive pushed by the container's listeners or are read
 * back after a panel refresh, and both ways end in the changed signal, on which the view reads the
 * accessors again. Waits can outlast the tab, so fetchData watches the object through a QPointer
 * and handleLogout works on its own copy of the hooks.
 */
#include "pages/home/profile_controller.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::home {

namespace {

using l10n::texts;

commerce::PlanLookupSteps lookupSteps(const ProfileHooks& hooks)
{
    commerce::PlanLookupSteps steps;
    steps.fetchPlanDetail = hooks.fetchPlanDetail;
    steps.setLoading = hooks.setPlanLoading;
    steps.openPlanDetail = hooks.openPlanDetail;
    steps.toPlans = hooks.toPlans;
    steps.canShowStore = hooks.canShowStore;
    steps.isSessionInvalid = hooks.isSessionInvalid;
    steps.sessionExpired = hooks.navigateToLoginAfterSessionExpired;
    steps.showMessage = hooks.showSnackBar;
    return steps;
}

} // namespace

// Time-outs are tested first, so a text naming both kinds reads as a time-out. "SocketException:
// refused" becomes the connection-failed sentence.
QString formatProfileError(const QString& text)
{
    // The kinds are named before the word "Exception" is taken out of the text.
    if (text.contains(QLatin1String("TimeoutException"))) {
        return texts().networkConnectionTimeout();
    }
    if (text.contains(QLatin1String("SocketException"))) {
        return texts().networkConnectionFailed();
    }
    return withoutExceptionWord(text);
}

ProfileController::ProfileController(state::Container& container, Clock& clock, ProfileHooks hooks, QObject* parent)
    : QObject(parent), _container(container), _clock(clock), _hooks(std::move(hooks))
{
    // A value the notifier gets while the tab lives shows at once and ends loading and the error view.
    _container.changes(providers::userInfoProvider, this, [this](const std::optional<UserInfo>& user) {
        // An empty value is ignored: a cleared notifier leaves the last record on display.
        if (!user) {
            return;
        }
        _userInfo = user;
        _loading = false;
        _errorMessage.reset();
        emit changed();
    });
    _container.changes(providers::subscribeInfoProvider, this, [this](const std::optional<SubscribeInfo>& info) {
        if (!info) {
            return;
        }
        _subscribeInfo = info;
        _loading = false;
        _errorMessage.reset();
        emit changed();
        updateSubscriptionStatus();
    });
}

// Without the hook the store counts as on.
bool ProfileController::canShowStore() const { return !_hooks.canShowStore || _hooks.canShowStore(); }

QCoro::Task<> ProfileController::loadDataIfNeeded()
{
    const std::optional<UserInfo> user = _container.read(providers::userInfoProvider);
    const std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider);
    // One missing record is enough for the visible refresh, as the tab's content needs both.
    if (!user || !info) {
        co_await fetchData(false);
        co_return;
    }
    apply(user, info, true);
    // The cached records are on screen; bring them up to date behind them.
    co_await fetchData(true);
}

QCoro::Task<> ProfileController::fetchData(bool silent)
{
    const QPointer self(this);
    if (!silent) {
        _loading = true;
        _errorMessage.reset();
        emit changed();
    }
    // C++ forbids co_await inside a catch handler, so the exception is stored and dealt with after
    // the block, where handleAuthExpired can be awaited.
    std::exception_ptr failure;
    try {
        if (!_hooks.refreshPanel) {
            throw StateError(texts().checkError());
        }
        // A visible run passes (true, true, false), a silent one (false, false, true).
        co_await _hooks.refreshPanel(!silent, !silent, silent);
        // The controller may have been destroyed during the wait; from here on members are touched
        // only after this check.
        if (!self) {
            co_return;
        }
        const std::optional<UserInfo> user = _container.read(providers::userInfoProvider);
        const std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider);
        // A visible refresh must leave both records behind. The throw lands in the catch below and
        // is treated like a failed request.
        if (!silent && (!user || !info)) {
            throw Error(texts().checkError());
        }
        apply(user ? user : _userInfo, info ? info : _subscribeInfo, !silent);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Tested before the silent case, so a background refresh also leads to the login screen when
    // the session has ended.
    const bool ended = _hooks.isSessionInvalid && _hooks.isSessionInvalid(failure);
    if (ended) {
        co_await handleAuthExpired();
        co_return;
    }
    if (silent) {
        CommonPrint::log(QStringLiteral("account tab: background refresh failed: ") + errorText(failure),
                         LogLevel::warning);
        co_return;
    }
    // The error shows only when no user record is held; otherwise the spinner ends and the earlier
    // data comes back.
    if (!_userInfo) {
        _errorMessage = formatProfileError(errorText(failure));
    }
    _loading = false;
    emit changed();
}

// An absent record keeps the copy already held. With endLoading false, the spinner and the error
// stay as they are.
void ProfileController::apply(const std::optional<UserInfo>& user, const std::optional<SubscribeInfo>& info,
                              bool endLoading)
{
    if (user) {
        _userInfo = user;
    }
    if (info) {
        _subscribeInfo = info;
    }
    if (endLoading) {
        _loading = false;
        _errorMessage.reset();
    }
    emit changed();
    updateSubscriptionStatus();
}

void ProfileController::reloadFromNotifiers()
{
    apply(_container.read(providers::userInfoProvider), _container.read(providers::subscribeInfoProvider), false);
}

void ProfileController::updateSubscriptionStatus()
{
    if (!_subscribeInfo) {
        return;
    }
    try {
        providers::syncSubscriptionStatus(_container, *_subscribeInfo);
    } catch (...) {
        // The status is a convenience for other screens; the tab shows its records either way.
        CommonPrint::logCaught(QStringLiteral("updating the subscription status from the account tab"));
    }
}

void ProfileController::toggleEmailVisible()
{
    _emailVisible = !_emailVisible;
    emit changed();
}

QCoro::Task<> ProfileController::handleAuthExpired()
{
    if (_hooks.navigateToLoginAfterSessionExpired) {
        co_await _hooks.navigateToLoginAfterSessionExpired();
    }
}

// Steps run one after another, and an exception from one stops those after it, so the login screen
// comes after the clean-up. An unset confirmLogout counts as a yes.
QCoro::Task<> ProfileController::handleLogout()
{
    // The hooks outlive the sequence even when the tab goes with the home screen it replaces.
    const ProfileHooks hooks = _hooks;
    bool confirmed = true;
    if (hooks.confirmLogout) {
        confirmed = co_await hooks.confirmLogout();
    }
    if (!confirmed) {
        co_return;
    }
    if (hooks.clearLocalPanelSession) {
        co_await hooks.clearLocalPanelSession();
    }
    if (hooks.resetTicketUnread) {
        hooks.resetTicketUnread();
    }
    if (hooks.clearSubscriptionProfile) {
        co_await hooks.clearSubscriptionProfile();
    }
    if (hooks.updateTray) {
        co_await hooks.updateTray();
    }
    if (hooks.replaceWithLogin) {
        hooks.replaceWithLogin();
    }
}

void ProfileController::buyPlan()
{
    if (canShowStore() && _hooks.toPlans) {
        _hooks.toPlans();
    }
}

QCoro::Task<> ProfileController::navigateToPlanDetail(qint64 planId)
{
    if (!canShowStore()) {
        co_return;
    }
    // The copy lives in the coroutine's frame until the lookup has finished; owner tells the
    // lookup whether the controller still exists.
    const commerce::PlanLookupSteps steps = lookupSteps(_hooks);
    const QPointer<QObject> owner(this);
    co_await commerce::lookUpPlanDetail(_clock, steps, planId, owner);
}

} // namespace korvel::home
