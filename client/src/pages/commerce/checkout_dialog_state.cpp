/*
 * Runs the two buttons of a payment wait as coroutines that share one checking flag and emit
 * changed() when they alter what the dialog shows. Both ask the opener for the order's status and,
 * after that wait, test a guarded pointer before touching members, since the object may be gone by
 * then. A paid order (status 1 or 3) leaves either path the same way: the dialog closes, then
 * onPaid runs from a local copy.
 */
#include "pages/commerce/checkout_dialog_state.h"
#include "pages/commerce/commerce_failure.h"

#include "l10n/app_localizations.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::commerce {
namespace {

using l10n::texts;

} // namespace

CheckoutDialogState::CheckoutDialogState(panel::CheckoutDialogRequest request, Hooks hooks, Clock& clock,
                                         QObject* parent)
    : QObject(parent), _request(std::move(request)), _hooks(std::move(hooks)), _clock(clock)
{
}

QString CheckoutDialogState::confirmText() const
{
    return _countdown > 0 ? texts().iHavePaidCountdown(_countdown) : texts().iHavePaid();
}

void CheckoutDialogState::startCountdownOnce()
{
    // The flag is not reset, so a press after the lock has run out starts no second one.
    if (_countdownStarted) {
        return;
    }
    _countdownStarted = true;
    _countdown = kCountdownSeconds;
    // Ten ticks take the count from 10 to 0; the tenth cancels the timer from its own callback.
    _timer = _clock.every(1000, [this] {
        if (_countdown > 0) {
            --_countdown;
            emit changed();
        }
        if (_countdown <= 0) {
            _timer->cancel();
        }
    });
}

QCoro::Task<> CheckoutDialogState::handleConfirmPayment()
{
    startCountdownOnce();
    _checking = true;
    emit changed();
    const QPointer self(this);
    std::exception_ptr failure;
    qint64 status = -1;
    try {
        status = co_await _request.orderStatus(_request.tradeNo);
    } catch (...) {
        // Only stored here, so that the guard and the reset of _checking below run on success and
        // failure alike.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _checking = false;
    emit changed();
    if (failure) {
        _hooks.snackBar(texts().checkOrderStatusFailed() + QStringLiteral(": ")
                        + failureText(failure, "the checkout dialog"));
        co_return;
    }
    switch (status) {
    case 0:
        _statusMessage = texts().orderPaidWaiting();
        emit changed();
        break;
    case 1:
    case 3: {
        // Copied before close(), because closing may destroy this object and _request with it.
        const auto onPaid = _request.onPaid;
        _hooks.close();
        if (onPaid) {
            onPaid();
        }
        break;
    }
    case 2:
        _hooks.snackBar(texts().orderCanceled());
        _hooks.close();
        break;
    case 4:
        _hooks.snackBar(texts().orderDeduction());
        break;
    default:
        _hooks.snackBar(texts().orderStatusUpdated());
        break;
    }
}

QCoro::Task<> CheckoutDialogState::handleCancelPressed()
{
    if (_checking) {
        co_return;
    }
    _checking = true;
    emit changed();
    const QPointer self(this);
    qint64 status = -1;
    try {
        status = co_await _request.orderStatus(_request.tradeNo);
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("asking the status before giving up"));
        // A failed request counts as not paid: -1 matches neither 1 nor 3, so the question still
        // comes up.
        status = -1;
    }
    if (!self) {
        co_return;
    }
    _checking = false;
    emit changed();
    if (status == 1 || status == 3) {
        const auto onPaid = _request.onPaid;
        _hooks.close();
        if (onPaid) {
            onPaid();
        }
        co_return;
    }
    const std::optional<bool> giveUp = co_await _hooks.confirmGiveUp();
    // A dismissed question (nullopt) differs from true just as false does, so only a clear yes
    // goes on to cancel.
    if (!self || giveUp != true) {
        co_return;
    }
    // The request outlives the dialog that closes now.
    const auto cancel = _request.cancelOrder;
    _hooks.close();
    if (cancel) {
        co_await cancel();
    }
}

} // namespace korvel::commerce
