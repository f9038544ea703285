/*
 * Holds the state of a balance top-up and runs its two requests, loading and submitting. load()
 * brings the balance and the methods that may pay, setAmountText() and selectPaymentMethod()
 * record the user's choice, and submit() makes an order from both and passes it to the checkout
 * runner. A change of state is announced by changed(), on which a page redraws from the getters.
 * Both coroutines can outlive the controller, so after a wait they check that it still exists
 * before they touch a member. The free functions keep the typed text an amount and turn it into
 * cents.
 */
#include "pages/commerce/balance_recharge_controller.h"
#include "pages/commerce/commerce_failure.h"

#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_format.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "util/common_print.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace korvel::commerce {
namespace {

using l10n::texts;

struct RechargeStart {
    UserInfo user;
    QList<PaymentMethod> methods;
};

// The account (the one the state holds when it holds one) and the payment methods, both at once.
QCoro::Task<RechargeStart> fetchRechargeStart(panel::ApiService* api, std::optional<UserInfo> known)
{
    // A QCoro task starts when it is made, so the methods request is already under way while the
    // account is awaited below. Awaiting it here would put the two one after the other.
    QCoro::Task<QList<PaymentMethod>> methodsCall = api->fetchPaymentMethods();
    RechargeStart start;
    if (known) {
        start.user = *known;
    } else {
        const UserInfoResponse response = co_await api->fetchUserInfo();
        start.user = response.data;
    }
    start.methods = co_await std::move(methodsCall);
    co_return start;
}

} // namespace

bool paymentMethodIsBalance(const PaymentMethod& method)
{
    return method.payment.toLower() == u"balance" || method.id == -1;
}

QList<PaymentMethod> rechargeEligiblePaymentMethods(const QList<PaymentMethod>& methods)
{
    QList<PaymentMethod> eligible;
    for (const PaymentMethod& m : methods) {
        if (!paymentMethodIsBalance(m)) {
            eligible.append(m);
        }
    }
    return eligible;
}

std::optional<qint64> parseAmountCents(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    // Rounds instead of cutting, because many amounts have no exact double: 0.29 * 100 is
    // 28.999999999999996, which a plain cast would make 28 cents.
    return static_cast<qint64>(std::llround(value * 100));
}

bool isAmountText(const QString& text)
{
    // Also lets through what is unfinished, such as an empty text, "." or "12.", since the user
    // has to pass these while typing; parseAmountCents() gives none for the first two.
    static const QRegularExpression amount(QStringLiteral("^\\d*\\.?\\d{0,2}$"));
    return amount.match(text).hasMatch();
}

// Finds the inserted part by comparing both ends, then shortens it from its end until the whole
// fits. With before "1.5" and "234" pasted after the point, after is "1.2345" with the cursor at
// 5. The tail is "5", the head "1." and the insertion "234"; "1.2345" and "1.235" fail, "1.25"
// fits, and the cursor goes to 3.
AmountEdit fitAmountEdit(const QString& before, const QString& after, int cursor)
{
    if (isAmountText(after)) {
        return {after, cursor};
    }
    cursor = std::clamp(cursor, 0, int(after.size()));
    // What follows the cursor was there before the edit; what precedes the insertion is the common head.
    int tail = 0;
    while (tail < after.size() - cursor && tail < before.size()
           && after[after.size() - 1 - tail] == before[before.size() - 1 - tail]) {
        ++tail;
    }
    int head = 0;
    // The tail is taken off first so that no character counts for both ends, which would make the
    // inserted length negative when digits repeat.
    const int headLimit = std::min(int(before.size()), int(after.size())) - tail;
    while (head < headLimit && after[head] == before[head]) {
        ++head;
    }
    const QString inserted = after.mid(head, after.size() - head - tail);
    const QString kept = after.left(head);
    const QString rest = after.right(tail);
    // Counts down to 0, where the insertion is dropped whole and what stood around it remains.
    for (qsizetype n = inserted.size(); n >= 0; --n) {
        const QString text = kept + inserted.left(n) + rest;
        if (isAmountText(text)) {
            return {text, int(head + n)};
        }
    }
    // Only when before was no amount either: its longest leading amount.
    QString text = after;
    // Ends at the latest with the empty text, which passes as an amount.
    while (!isAmountText(text)) {
        text.chop(1);
    }
    return {text, int(text.size())};
}

BalanceRechargeController::BalanceRechargeController(Services services, BalanceRechargeHost& host, QObject* parent)
    : QObject(parent), _services(std::move(services)), _host(host)
{
}

QString BalanceRechargeController::currencySymbol() const
{
    const QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    return symbol.isEmpty() ? QStringLiteral("¥") : symbol;
}

QString BalanceRechargeController::formatPrice(qint64 cents) const { return formatCents(currencySymbol(), cents); }

QString BalanceRechargeController::submitText() const
{
    // A missing amount counts as 0 and leaves here too, so the dereference below has a value.
    if (_amountCents.value_or(0) < kMinimumCents) {
        return texts().rechargeNow();
    }
    return texts().rechargeNow() + u' '
           + formatPrice(panel::calculatePayAmountWithHandlingFee(*_amountCents, _selected));
}

QCoro::Task<> BalanceRechargeController::load()
{
    _isLoading = true;
    _errorMessage.reset();
    emit changed();
    screen::PanelCallSetup setup;
    setup.sessionExpired = _services.sessionExpired;
    setup.doing = QStringLiteral("the balance top-up");
    std::optional<UserInfo> known = _services.userInfo ? _services.userInfo() : std::nullopt;
    QCoro::Task<RechargeStart> call = fetchRechargeStart(_services.api, std::move(known));
    screen::PanelReply<RechargeStart> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        // The error is set before the loading flag falls and changed() goes out, so a listener
        // does not see an empty form in between.
        _errorMessage = reply.error;
        _isLoading = false;
        emit changed();
        co_return;
    }
    const UserInfo& user = reply.value->user;
    const QList<PaymentMethod>& methods = reply.value->methods;
    _balanceCents = user.balance;
    if (_services.updateUserInfo) {
        _services.updateUserInfo(user);
    }
    _paymentMethods = rechargeEligiblePaymentMethods(methods);
    // A fresh list drops the earlier choice, since the chosen method may no longer be in it.
    _selected.reset();
    _isLoading = false;
    emit changed();
}

void BalanceRechargeController::setAmountText(const QString& text)
{
    const std::optional<qint64> cents = parseAmountCents(text);
    // Compares cents, not text: going from "1.5" to "1.50" stays at 150 and causes no redraw.
    if (cents != _amountCents) {
        _amountCents = cents;
        emit changed();
    }
}

void BalanceRechargeController::selectPaymentMethod(const PaymentMethod& method)
{
    _selected = method;
    emit changed();
}

QCoro::Task<> BalanceRechargeController::submit()
{
    // Enter and the button can both start a submit; the second call ends here and no second order
    // is made.
    if (_isSubmitting) {
        co_return;
    }
    if (_amountCents.value_or(0) < kMinimumCents) {
        _host.showSnackBar(texts().rechargeMinAmount(formatPrice(kMinimumCents)));
        co_return;
    }
    if (!_selected) {
        _host.showSnackBar(_paymentMethods.isEmpty() ? texts().noPaymentMethod() : texts().selectPaymentMethod());
        co_return;
    }
    // Amount and method are copied before the first wait, so the order and the checkout use the
    // same values even if the members change meanwhile.
    const qint64 amount = *_amountCents;
    const qint64 methodId = _selected->id;
    _isSubmitting = true;
    emit changed();
    const QPointer self(this);
    // Carries a failure out of the catch block, so that success and failure both pass the check of
    // self and the release of _isSubmitting.
    std::exception_ptr failure;
    bool paid = false;
    try {
        QString orderNo;
        std::optional<Json> checkout;
        const bool tessiv = _services.isTessiv && _services.isTessiv();
        if (tessiv) {
            const panel::TessivOrderResult created =
                co_await _services.api->createTessivBalanceRechargeOrder(amount, methodId);
            orderNo = created.orderNo;
            checkout = created.checkout;
        } else {
            orderNo = co_await _services.api->createBalanceRechargeOrder(amount, methodId);
        }
        // _services and _host are members, so they must not be used if the controller went away
        // while the order was being made.
        if (!self) {
            co_return;
        }
        paid = co_await _services.runner->run(_host.checkoutHost(), orderNo, methodId, checkout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _isSubmitting = false;
    emit changed();
    if (failure) {
        _host.showSnackBar(failureText(failure, "the balance top-up"));
        co_return;
    }
    // A checkout that ends unpaid without an exception shows no message; the form is open again
    // for another try.
    if (!paid) {
        co_return;
    }
    if (_services.notifyPaymentSuccess) {
        _services.notifyPaymentSuccess();
    }
    if (_services.refetchUserInfo) {
        _services.refetchUserInfo();
    }
    _host.showSnackBar(texts().paymentSuccess());
    // Comes last because closing the page may take this controller, its child, with it.
    _host.closePaid();
}

} // namespace korvel::commerce
