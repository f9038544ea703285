#include "pages/dashboard/subscription_card_actions.h"

#include "async/completion.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "panel/http_types.h"
#include "providers/panel_notifiers.h"
#include "state/container.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::dashboard {

namespace {

const l10n::AppLocalizations& texts() { return l10n::currentAppLocalizations(); }

QString withoutExceptionWord(QString text) { return text.remove(QStringLiteral("Exception: ")); }

// Time-outs and failed connections of the panel client, which name their kind rather than an exception class.
std::optional<QString> transportFailureText(const std::exception_ptr& error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const panel::HttpFailure& failure) {
        switch (failure.kind()) {
        case panel::HttpFailureKind::connectionTimeout:
        case panel::HttpFailureKind::sendTimeout:
        case panel::HttpFailureKind::receiveTimeout:
            return texts().networkConnectionTimeout();
        case panel::HttpFailureKind::connectionError:
            return texts().networkConnectionFailed();
        default:
            break;
        }
        if (failure.isSocketFailure()) {
            return texts().networkConnectionFailed();
        }
    } catch (...) {
    }
    return std::nullopt;
}

QCoro::Task<PlanDetail> fetchPlan(std::function<QCoro::Task<PlanDetail>(qint64)> fetch, qint64 planId)
{
    PlanDetail plan = co_await fetch(planId);
    co_return plan;
}

std::exception_ptr planTimeout() { return std::make_exception_ptr(Error(texts().requestTimeout())); }

} // namespace

bool isPlanNotExistError(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    const MessageLookup lookup = [](const QString& key) { return texts().byKey(key); };
    if (isSubscriptionPlanNotExistError(errorText(error), lookup)) {
        return true;
    }
    try {
        std::rethrow_exception(error);
    } catch (const panel::HttpFailure& failure) {
        const auto& response = failure.response();
        return response && response->data.is_object() && response->data.contains("message")
               && response->data["message"] == "订阅计划不存在";
    } catch (...) {
    }
    return false;
}

QString planDetailFailureText(const std::exception_ptr& error)
{
    QString reason;
    if (const std::optional<QString> transport = transportFailureText(error)) {
        reason = *transport;
    } else {
        const QString text = errorText(error);
        // The kinds are named before the word "Exception" is taken out.
        if (text.contains(QLatin1String("TimeoutException"))) {
            reason = texts().networkConnectionTimeout();
        } else if (text.contains(QLatin1String("SocketException"))) {
            reason = texts().networkConnectionFailed();
        } else if (text.contains(QStringLiteral("未登录"))) {
            reason = texts().loginStatusExpired();
        } else {
            reason = withoutExceptionWord(text);
        }
    }
    return texts().gettingPlanInfoFailed() + QStringLiteral(": ") + withoutExceptionWord(reason);
}

QString nextPeriodFailureText(const std::exception_ptr& error)
{
    if (const std::optional<QString> transport = transportFailureText(error)) {
        return *transport;
    }
    QString text = withoutExceptionWord(errorText(error)).trimmed();
    // The panel client reports the server's details as "<generic failure>: <details>".
    const QString prefix = texts().advanceNextPeriodFailed() + QLatin1Char(':');
    if (text.startsWith(prefix)) {
        text = text.mid(prefix.size()).trimmed();
    }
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
    if (!_hooks.fetchPlanDetail) {
        co_return;
    }
    const QPointer self(this);
    // Kept apart from the object: the dialog is closed even when the card went meanwhile, or it would stay
    // over the window for good.
    const std::function<void(bool)> loading = _hooks.setPlanLoading;
    if (loading) {
        loading(true);
    }
    std::optional<PlanDetail> plan;
    std::exception_ptr failure;
    try {
        const std::function<QCoro::Task<PlanDetail>(qint64)> fetch = _hooks.fetchPlanDetail;
        const std::function<std::exception_ptr()> onTimeout = &planTimeout;
        const Future<PlanDetail> fetching = startFuture(fetchPlan(fetch, planId));
        plan = co_await within<PlanDetail>(_clock, kPlanDetailLimitMs, fetching, onTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loading) {
        loading(false);
    }
    if (!self) {
        co_return;
    }
    if (plan) {
        if (_hooks.openPlanDetail) {
            _hooks.openPlanDetail(*plan);
        }
        co_return;
    }
    if (isPlanNotExistError(failure)) {
        if (canShowStore() && _hooks.toPlans) {
            _hooks.toPlans();
        }
        message(texts().planNotExistRedirectToPlans(), CardMessage::notice);
        co_return;
    }
    CommonPrint::log(QStringLiteral("Plan detail for the renewal failed: ") + errorText(failure), LogLevel::warning);
    message(planDetailFailureText(failure), CardMessage::error);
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
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        auto& subscription = _container.notifier(providers::subscribeInfoProvider);
        // The server took the request: the traffic starts again from nothing.
        if (std::optional<SubscribeInfo> info = _container.read(providers::subscribeInfoProvider)) {
            info->u = 0;
            info->d = 0;
            info->allowNewPeriod = false;
            subscription.updateSubscribeInfo(*info);
        }
        try {
            co_await subscription.fetchSubscribeInfo(true);
        } catch (...) {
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
    setAdvancing(false);
}

} // namespace korvel::dashboard
