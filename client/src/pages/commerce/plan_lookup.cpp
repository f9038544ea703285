/*
 * Looks up one plan for a renewal, with a time limit, and decides what the user sees next.
 * lookUpPlanDetail drives it through the caller's steps: loading goes on, the request runs,
 * loading goes off, and then exactly one outcome is handled. A failure is kept as an
 * exception_ptr, which the helpers here rethrow or turn into text to tell a vanished plan from a
 * transport problem. PlanLoadingDialog and pushPlanDetail do the window work that setLoading and
 * openPlanDetail stand for.
 */
#include "pages/commerce/plan_lookup.h"

#include "app/global_state.h"
#include "async/completion.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "models/constants.h"
#include "navigation/navigator.h"
#include "pages/commerce/commerce_routes.h"
#include "panel/http_types.h"
#include "ui/progress.h"
#include "util/common_print.h"
#include "util/detached.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel::commerce {

namespace {

using l10n::texts;

// Takes the callable by value so that it lives in this coroutine's frame; a lambda coroutine reads
// its captures through the callable, which must outlast every suspension of the request.
QCoro::Task<PlanDetail> fetchPlan(std::function<QCoro::Task<PlanDetail>(qint64)> fetch, qint64 planId)
{
    PlanDetail plan = co_await fetch(planId);
    co_return plan;
}

// The limit's error is a plain Error, not an HttpFailure, so transportFailureText gives none for
// it and planDetailFailureText works from its text.
std::exception_ptr planTimeout() { return std::make_exception_ptr(Error(texts().requestTimeout())); }

QCoro::Task<> showLoading(app::GlobalState* global, QDialog* dialog)
{
    co_await global->showCommonDialog(dialog, nullptr, false);
}

} // namespace

std::optional<QString> transportFailureText(const std::exception_ptr& error)
{
    if (!error) {
        return std::nullopt;
    }
    // Rethrowing is how the type behind an exception_ptr is recovered; anything but an HttpFailure
    // is swallowed below and ends as nullopt.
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
        // Kinds the switch leaves undecided still count as a failed connection when the socket was
        // the cause.
        if (failure.isSocketFailure()) {
            return texts().networkConnectionFailed();
        }
    } catch (...) {
    }
    return std::nullopt;
}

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
        // The body is tested for being an object with the key before it is read, so a failure
        // without a response, or with a list or plain text as its body, gives false.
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

QCoro::Task<> lookUpPlanDetail(Clock& clock, PlanLookupSteps steps, qint64 planId, QPointer<QObject> owner)
{
    // Leaves before setLoading(true), so no dialog is opened that nothing would close.
    if (!steps.fetchPlanDetail) {
        co_return;
    }
    if (steps.setLoading) {
        steps.setLoading(true);
    }
    std::optional<PlanDetail> plan;
    std::exception_ptr failure;
    // The failure is only stored here because C++ forbids co_await inside a catch handler, and
    // sessionExpired is awaited further down.
    try {
        const std::function<QCoro::Task<PlanDetail>(qint64)> fetch = steps.fetchPlanDetail;
        const std::function<std::exception_ptr()> onTimeout = &planTimeout;
        const Future<PlanDetail> fetching = startFuture(fetchPlan(fetch, planId));
        plan = co_await within<PlanDetail>(clock, kPlanLookupLimitMs, fetching, onTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed whether or not the screen is still there, or it would stay over the window for good.
    if (steps.setLoading) {
        // Runs before the owner check, so setLoading must not rely on anything that dies with the
        // owner.
        steps.setLoading(false);
    }
    if (!owner) {
        co_return;
    }
    if (plan) {
        if (steps.openPlanDetail) {
            steps.openPlanDetail(*plan);
        }
        co_return;
    }
    if (isPlanNotExistError(failure)) {
        // A missing canShowStore counts as on. With the store off the tab stays as it is, but the
        // message is still shown.
        const bool store = !steps.canShowStore || steps.canShowStore();
        if (store && steps.toPlans) {
            steps.toPlans();
        }
        if (steps.showMessage) {
            steps.showMessage(texts().planNotExistRedirectToPlans(), false);
        }
        co_return;
    }
    if (steps.isSessionInvalid && steps.sessionExpired && steps.isSessionInvalid(failure)) {
        co_await steps.sessionExpired();
        co_return;
    }
    CommonPrint::log(QStringLiteral("Plan lookup for the renewal failed: ") + errorText(failure), LogLevel::warning);
    if (steps.showMessage) {
        steps.showMessage(planDetailFailureText(failure), true);
    }
}

void PlanLoadingDialog::set(bool shown)
{
    if (!shown) {
        if (_dialog) {
            _dialog->done(QDialog::Rejected);
        }
        return;
    }
    // A lookup started while another one's dialog is up replaces it rather than leave it behind.
    if (_dialog) {
        _dialog->done(QDialog::Rejected);
    }
    if (!_global) {
        return;
    }
    auto* dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new ui::CircularProgress(dialog), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(texts().gettingPlanInfo(), dialog), 0, Qt::AlignHCenter);
    // Remembered before the showing starts, so a later set(false) finds the dialog to close.
    _dialog = dialog;
    detached(showLoading(_global, dialog), dialog);
}

void pushPlanDetail(navigation::Navigator* navigator, const PlanDetail& plan)
{
    if (!navigator) {
        return;
    }
    PlanDetailArgs args;
    args.plan = plan;
    detached(navigator->pushNamed(routes::planDetail, QVariant::fromValue(args)), navigator);
}

} // namespace korvel::commerce
