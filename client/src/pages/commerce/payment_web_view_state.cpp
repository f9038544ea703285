/*
 * Turns the payment page's address changes and Back presses into a close with a paid or unpaid
 * result. A matching address, or the user's own claim of having paid, sets _completed and leads to
 * finishVerified(), which closes with what the order's status says. _completed makes later success
 * addresses do nothing, and _checking makes Back do nothing while the status is being asked.
 */
#include "pages/commerce/payment_web_view_state.h"

#include "util/common_print.h"

#include <QPointer>

namespace korvel::commerce {

bool isPaymentSuccessUrl(const QString& address)
{
    if (address.isEmpty()) {
        return false;
    }
    const QString lower = address.toLower();
    for (const char* marker : {"/pay/success", "/payment/success", "/order/success", "success=1", "status=success",
                               "trade_status=trade_success", "resultcode=success"}) {
        if (lower.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

PaymentWebViewState::PaymentWebViewState(QString tradeNo, Hooks hooks, QObject* parent)
    : QObject(parent), _tradeNo(std::move(tradeNo)), _hooks(std::move(hooks))
{
}

QCoro::Task<> PaymentWebViewState::finishVerified()
{
    // An address is only a page's claim: the panel's status of the order decides.
    std::optional<qint64> status;
    if (!_tradeNo.isEmpty() && _hooks.orderStatus) {
        _checking = true;
        const QPointer self(this);
        try {
            status = co_await _hooks.orderStatus(_tradeNo);
        } catch (...) {
            CommonPrint::logCaught(QStringLiteral("asking the order's status after the payment page"));
        }
        if (!self) {
            co_return;
        }
        _checking = false;
    }
    // An empty status equals neither number, so a failed query, an empty trade number or an unset
    // orderStatus hook closes as unpaid, like any status other than 1 and 3.
    const bool paid = status == 1 || status == 3;
    _hooks.close(paid);
}

QCoro::Task<> PaymentWebViewState::onUrlChanged(QString address)
{
    if (_completed || !isPaymentSuccessUrl(address)) {
        co_return;
    }
    _completed = true;
    co_await finishVerified();
}

QCoro::Task<> PaymentWebViewState::onWillPop()
{
    if (_checking) {
        co_return;
    }
    if (_completed) {
        co_await finishVerified();
        co_return;
    }
    if (_hooks.canGoBack && _hooks.canGoBack()) {
        _hooks.goBack();
        co_return;
    }
    const QPointer self(this);
    const std::optional<LeaveAction> answer = co_await _hooks.askLeave();
    // An address may have completed the page while the question was open; that path closes it, so
    // the answer is dropped.
    if (!self || _completed) {
        co_return;
    }
    if (answer == LeaveAction::paid) {
        _completed = true;
        co_await finishVerified();
    } else if (answer == LeaveAction::leave) {
        _hooks.close(false);
    }
}

} // namespace korvel::commerce
