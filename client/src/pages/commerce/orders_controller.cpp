/*
 * Loads the user's orders from the panel and runs refresh, cancel and pay on them as coroutines,
 * emitting changed() so that the view reads the state again. An accepted cancel and a finished
 * payment both end in a visible fetchOrders(), which replaces the whole list. The controller may
 * be destroyed while a coroutine waits, so members are touched after a wait only once a check
 * shows that it still exists.
 */
#include "pages/commerce/orders_controller.h"
#include "pages/commerce/commerce_failure.h"

#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_format.h"
#include "pages/screen/panel_call.h"
#include "panel/api_service.h"
#include "util/common_print.h"
#include "util/format.h"

#include <QPointer>

namespace korvel::commerce {
namespace {

using l10n::texts;

} // namespace

OrdersController::OrdersController(Services services, OrdersHost& host, QObject* parent)
    : QObject(parent), _services(std::move(services)), _host(host)
{
}

// A silent fetch that fails changes nothing, so the old list stays. A success clears the error in
// both modes, so a silent reload can also replace an error view with the list.
QCoro::Task<> OrdersController::fetchOrders(bool silent)
{
    if (!silent) {
        _isLoading = true;
        _errorMessage.reset();
        emit changed();
    }
    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the orders list");
    QCoro::Task<OrderResponse> call = _services.api->fetchOrders();
    screen::PanelReply<OrderResponse> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (reply.failed()) {
        if (!silent) {
            _errorMessage = texts().failedGetOrderInfo() + reply.error;
            _isLoading = false;
            emit changed();
        }
        co_return;
    }
    _orders = std::move(reply.value->data);
    if (!silent) {
        _isLoading = false;
    }
    _errorMessage.reset();
    emit changed();
    // Counted afresh over the whole new list, so the receiver gets a total, including 0, and not a
    // difference.
    const auto pending = std::count_if(_orders.begin(), _orders.end(), [](const Order& o) { return o.status == 0; });
    emit pendingCountChanged(static_cast<int>(pending));
}

// A second call while one runs returns at once. The flag is held for kRefreshSettleMs after the
// fetch: a reply after 50 ms makes the refresh last about 350 ms.
QCoro::Task<> OrdersController::handleRefresh()
{
    if (_isRefreshing) {
        co_return;
    }
    _isRefreshing = true;
    emit changed();
    const QPointer self(this);
    co_await fetchOrders(true);
    if (!self) {
        co_return;
    }
    co_await _services.clock->sleep(kRefreshSettleMs);
    if (!self) {
        co_return;
    }
    _isRefreshing = false;
    emit changed();
}

// The order comes by value because the coroutine can outlive the button handler it was started
// from.
QCoro::Task<> OrdersController::cancelOrder(Order order)
{
    const QString tradeNo = order.tradeNo;
    if (_cancelling.contains(tradeNo)) {
        co_return;
    }
    const QPointer self(this);
    // Cancelling cannot be undone: ask first.
    const std::optional<bool> confirmed = co_await _host.confirmCancelOrder();
    // Looked up again because the question can be open twice for one order: the first yes puts the
    // number into _cancelling, the second stops here. A no and a dismissed question both differ
    // from true.
    if (!self || confirmed != true || _cancelling.contains(tradeNo)) {
        co_return;
    }
    _cancelling.insert(tradeNo);
    emit changed();
    // The failure is kept for later so that an exception and a plain refusal both pass the check
    // on self and the removal from _cancelling; otherwise the order would stay locked against
    // another try.
    std::exception_ptr failure;
    bool accepted = false;
    try {
        accepted = co_await _services.api->cancelOrder(tradeNo);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _cancelling.remove(tradeNo);
    emit changed();
    if (failure) {
        _host.showSnackBar(texts().orderCancelFailed() + QStringLiteral(": ") + failureText(failure, "the orders list"),
                           0, SnackTone::error);
        co_return;
    }
    if (!accepted) {
        _host.showSnackBar(texts().orderCancelFailed(), 0, SnackTone::error);
        co_return;
    }
    _host.showSnackBar(texts().orderCancelSuccess(), 0, SnackTone::normal);
    co_await fetchOrders();
}

// The total already has the discount taken off, so the list price adds it back: total 900 and
// discount 100 give listAmount 1000 and amount 900.
PaymentPageArgs OrdersController::paymentArgs(const Order& order)
{
    PaymentPageArgs args;
    args.orderNo = order.tradeNo;
    args.planId = order.planId;
    args.period = order.period;
    args.listAmount = order.totalAmount + order.discountAmount.value_or(0);
    args.amount = order.totalAmount;
    return args;
}

// The success message follows the reload and does not depend on how that reload ended.
QCoro::Task<> OrdersController::payOrder(Order order)
{
    if (isCancelling(order.tradeNo)) {
        co_return;
    }
    const QPointer self(this);
    const bool paid = co_await _host.openPaymentPage(paymentArgs(order));
    if (!self || !paid) {
        co_return;
    }
    co_await fetchOrders();
    if (self) {
        _host.showSnackBar(texts().paySuccess(), 0, SnackTone::success);
    }
}

// With isTessiv the plan name wins and the type serves only when the name is blank. Otherwise a
// deposit period or type 9 is decided before the name is looked at.
QString OrdersController::orderTitle(const Order& order) const
{
    const QString name = order.plan.name.trimmed();
    if (_services.isTessiv && _services.isTessiv()) {
        if (!name.isEmpty()) {
            return name;
        }
        switch (order.type) {
        case 1:
            return texts().tessivOrderTypeNew();
        case 2:
            return texts().tessivOrderTypeRenew();
        case 3:
            return texts().resetPrice();
        case 4:
            return texts().tessivOrderTypeRecharge();
        default:
            return texts().unknownPlanName();
        }
    }
    if (order.period == u"deposit" || order.type == 9) {
        return texts().balanceRecharge();
    }
    if (!name.isEmpty() && name.compare(QStringLiteral("deposit"), Qt::CaseInsensitive) != 0) {
        return name;
    }
    return texts().unknownPlanName();
}

// Exact codes come first, then the prefix with a number behind it: tessiv_q_3 gives 3 and the
// month text, tessiv_q_x does not parse and ends as the unknown period.
QString OrdersController::periodText(const QString& period)
{
    const std::pair<const char*, QString> fixed[] = {
        {"deposit", texts().balanceRecharge()},       {"tessiv_recharge", texts().tessivOrderTypeRecharge()},
        {"tessiv_new", texts().tessivOrderTypeNew()}, {"tessiv_renew", texts().tessivOrderTypeRenew()},
        {"month_price", texts().monthPrice()},        {"quarter_price", texts().quarterPrice()},
        {"half_year_price", texts().halfYearPrice()}, {"year_price", texts().yearPrice()},
        {"two_year_price", texts().twoYearPrice()},   {"three_year_price", texts().threeYearPrice()},
        {"onetime_price", texts().oneTimePrice()},    {"reset_price", texts().resetPrice()},
    };
    for (const auto& [code, text] : fixed) {
        if (period == QLatin1String(code)) {
            return text;
        }
    }
    const QString prefix = QStringLiteral("tessiv_q_");
    if (period.startsWith(prefix)) {
        bool ok = false;
        const qint64 n = period.mid(prefix.size()).toLongLong(&ok);
        if (ok) {
            return QString::number(n) + texts().month();
        }
    }
    return texts().unknownPeriod();
}

QString OrdersController::statusText(qint64 status)
{
    switch (status) {
    case 0:
        return texts().waitingPayment();
    case 1:
        return texts().openingService();
    case 2:
        return texts().canceled();
    case 3:
        return texts().completed();
    case 4:
        return texts().deduction();
    default:
        return texts().unknownStatus();
    }
}

// The symbol is asked for on each call; a missing callback and an empty symbol both fall back to
// ¥.
QString OrdersController::formatPrice(qint64 cents) const
{
    QString symbol = _services.currencySymbol ? _services.currencySymbol() : QString();
    return formatCents(symbol.isEmpty() ? QStringLiteral("¥") : symbol, cents);
}

QString OrdersController::formatDate(qint64 unixTime)
{
    return dateTimeFromUnixEpoch(unixTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace korvel::commerce
