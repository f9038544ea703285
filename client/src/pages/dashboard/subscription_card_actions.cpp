/*
 * Turns a press on one of the subscription block's buttons into a series of hook calls, based on
 * the subscription the container holds at that moment. trigger() picks the flow: a renewal goes
 * through the shared plan lookup, a reset straight to its hook, and an early next period through
 * question, request, local update, re-read and message, in that order. Hooks may be empty, so each
 * flow tests those it calls itself. The object can be destroyed while a coroutine is suspended, so
 * advanceNextPeriod() checks a QPointer after each wait before it touches a member.
 */
#include "pages/dashboard/subscription_card_actions.h"

#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::dashboard {

namespace {

using l10n::texts;

commerce::PlanLookupSteps lookupSteps(const CardActionHooks& hooks)
{
    commerce::PlanLookupSteps steps;
    steps.fetchPlanDetail = hooks.fetchPlanDetail;
    steps.setLoading = hooks.setPlanLoading;
    steps.openPlanDetail = hooks.openPlanDetail;
    steps.toPlans = hooks.toPlans;
    steps.canShowStore = hooks.canShowStore;
    // The lookup knows only an error flag, so true becomes an error and false a notice. The hook
    // is captured by copy, which keeps the lambda independent of the hooks argument, and an empty
    // hook drops the message instead of throwing.
    steps.showMessage = [showMessage = hooks.showMessage](const QString& text, bool error) {
        if (showMessage) {
            showMessage(text, error ? CardMessage::error : CardMessage::notice);
        }
    };
    return steps;
}

} // namespace

// Recognised transport failures win; otherwise the error text is stripped of its generic prefix.
// With a prefix text P, "P: quota used" gives "quota used".
QString nextPeriodFailureText(const std::exception_ptr& error)
{
    if (const std::optional<QString> transport = commerce::transportFailureText(error)) {
        return *transport;
    }
    QString text = withoutExceptionWord(errorText(error)).trimmed();
    // The panel client reports the server's details as "<generic failure>: <details>".
    const QString prefix = texts().advanceNextPeriodFailed() + QLatin1Char(':');
    if (text.startsWith(prefix)) {
        text = text.mid(prefix.size()).trimmed();
    }
    // Catches failures that were not recognised above but still carry the exception's name in
    // their text.
    if (text.contains(QLatin1String("TimeoutException"))) {
        return texts().networkConnectionTimeout();
    }
    if (text.contains(QLatin1String("SocketException"))) {
        return texts().networkConnectionFailed();
    }
    return text;
}

SubscriptionCardActions::SubscriptionCardActions(state::Container& container, Clock& clock, CardActionHooks hooks,
                                                 QObject* parent)
    : QObject(parent), _container(container), _clock(clock), _hooks(std::move(hooks))
{
}

// A missing hook counts as permission.
bool SubscriptionCardActions::canShowStore() const { return !_hooks.canShowStore || _hooks.canShowStore(); }

void SubscriptionCardActions::message(const QString& text, CardMessage kind) const
{
    if (_hooks.showMessage) {
        _hooks.showMessage(text, kind);
    }
}

void SubscriptionCardActions::setAdvancing(bool on)
{
    if (_advancing != on) {
        _advancing = on;
        emit changed();
    }
}

QCoro::Task<> SubscriptionCardActions::trigger(SubscriptionActionKind kind)
{
    const std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider);
    // An id of 0 means there is no subscription; resetTraffic() then does nothing.
    const qint64 planId = info ? info->plan.id : 0;
    switch (kind) {
    case SubscriptionActionKind::renewOrBuy:
        co_await renewOrBuy();
        co_return;
    case SubscriptionActionKind::resetTraffic:
        co_await resetTraffic(planId);
        co_return;
    case SubscriptionActionKind::advanceNextPeriod:
        co_await advanceNextPeriod();
        co_return;
    }
}

QCoro::Task<> SubscriptionCardActions::renewOrBuy()
{
    if (!canShowStore()) {
        co_return;
    }
    const std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider);
    const qint64 planId = info ? info->plan.id : 0;
    if (planId == 0) {
        if (_hooks.toPlans) {
            _hooks.toPlans();
        }
        co_return;
    }
    co_await navigateToPlanDetail(planId);
}

QCoro::Task<> SubscriptionCardActions::navigateToPlanDetail(qint64 planId)
{
    // The steps live in the coroutine frame, so they stay valid for the whole wait.
    const commerce::PlanLookupSteps steps = lookupSteps(_hooks);
    const QPointer<QObject> owner(this);
    co_await commerce::lookUpPlanDetail(_clock, steps, planId, owner);
}

QCoro::Task<> SubscriptionCardActions::resetTraffic(qint64 planId)
{
    if (planId == 0 || !_hooks.startResetTraffic) {
        co_return;
    }
    co_await _hooks.startResetTraffic(planId);
}

QCoro::Task<> SubscriptionCardActions::advanceNextPeriod()
{
    // Missing hooks end the flow before the question, so nobody confirms a request that cannot
    // start.
    if (_advancing || !_hooks.confirmNextPeriod || !_hooks.startNextPeriod) {
        co_return;
    }
    const QPointer self(this);
    const bool confirmed = co_await _hooks.confirmNextPeriod();
    if (!self || !confirmed) {
        co_return;
    }
    setAdvancing(true);
    std::exception_ptr failure;
    try {
        co_await _hooks.startNextPeriod();
    } catch (...) {
        // Kept for later, so that the check of self comes before either outcome uses a member.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        auto& subscription = _container.notifier(providers::subscribeInfoProvider);
        // The server took the request: the traffic starts again from nothing.
        if (std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider)) {
            // Written before the re-read, so the cached subscription changes without waiting for
            // the panel.
            info->u = 0;
            info->d = 0;
            info->allowNewPeriod = false;
            subscription.updateSubscribeInfo(*info);
        }
        try {
            co_await subscription.fetchSubscribeInfo(true);
        } catch (...) {
            // The new period has already begun, so a failed re-read is only logged and the success
            // message still follows.
            CommonPrint::logCaught(QStringLiteral("Re-reading the subscription after the new period"), LogLevel::info);
        }
        if (!self) {
            co_return;
        }
        message(texts().advanceNextPeriodSuccess(), CardMessage::plain);
    } else {
        CommonPrint::log(QStringLiteral("Next period refused: ") + errorText(failure), LogLevel::warning);
        message(nextPeriodFailureText(failure), CardMessage::error);
    }
    // Cleared last, which keeps the button busy during the re-read too.
    setAdvancing(false);
}

} // namespace korvel::dashboard
