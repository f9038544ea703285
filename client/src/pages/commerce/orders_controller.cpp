#include "pages/commerce/orders_controller.h"

#include "l10n/app_localizations.h"
#include "pages/commerce/commerce_format.h"
#include "panel/api_service.h"
#include "util/common_print.h"
#include "util/format.h"

#include <QPointer>

namespace korvel::commerce {
namespace {

const l10n::AppLocalizations& loc() { return l10n::currentAppLocalizations(); }

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).remove(QStringLiteral("Exception: "));
    } catch (...) {
        CommonPrint::logCaught(QStringLiteral("the orders list"));
    }
    return {};
}

} // namespace

OrdersController::OrdersController(Services services, OrdersHost& host, QObject* parent)
    : QObject(parent), _services(std::move(services)), _host(host)
{
}

QCoro::Task<> OrdersController::fetchOrders(bool silent)
{
    if (!silent) {
        _isLoading = true;
        _errorMessage.reset();
        emit changed();
    }
    const QPointer self(this);
    std::exception_ptr failure;
    QList<Order> orders;
    try {
        OrderResponse response = co_await _services.api->fetchOrders();
        orders = std::move(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (!silent) {
            _errorMessage = loc().failedGetOrderInfo() + failureText(failure);
            _isLoading = false;
            emit changed();
        }
        co_return;
    }
    _orders = std::move(orders);
    if (!silent) {
        _isLoading = false;
    }
    _errorMessage.reset();
    emit changed();
    const auto pending = std::count_if(_orders.begin(), _orders.end(), [](const Order& o) { return o.status == 0; });
    emit pendingCountChanged(static_cast<int>(pending));
}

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

QCoro::Task<> OrdersController::cancelOrder(Order order)
{
    const QString tradeNo = order.tradeNo;
    if (_cancelling.contains(tradeNo)) {
        co_return;
    }
    const QPointer self(this);
    // Cancelling cannot be undone: ask first.
    const std::optional<bool> confirmed = co_await _host.confirmCancelOrder();
    if (!self || confirmed != true || _cancelling.contains(tradeNo)) {
        co_return;
    }
    _cancelling.insert(tradeNo);
    emit changed();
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
        _host.showSnackBar(loc().orderCancelFailed() + QStringLiteral(": ") + failureText(failure), 0,
                           SnackTone::error);
        co_return;
    }
    if (!accepted) {
        _host.showSnackBar(loc().orderCancelFailed(), 0, SnackTone::error);
        co_return;
    }
    _host.showSnackBar(loc().orderCancelSuccess(), 0, SnackTone::normal);
    co_await fetchOrders();
}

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

QCoro::Task<> OrdersController::payOrder(Order order)
{
    const QPointer self(this);
    const bool paid = co_await _host.openPaymentPage(paymentArgs(order));
    if (!self || !paid) {
        co_return;
    }
    co_await fetchOrders();
    if (self) {
        _host.showSnackBar(loc().paySuccess(), 0, SnackTone::success);
    }
}

QString OrdersController::orderTitle(const Order& order) const
{
    const QString name = order.plan.name.trimmed();
    if (_services.isTessiv && _services.isTessiv()) {
        if (!name.isEmpty()) {
            return name;
        }
        switch (order.type) {
        case 1:
            return loc().tessivOrderTypeNew();
        case 2:
            return loc().tessivOrderTypeRenew();
        case 3:
            return loc().resetPrice();
        case 4:
            return loc().tessivOrderTypeRecharge();
        default:
            return loc().unknownPlanName();
        }
    }
    if (order.period == u"deposit" || order.type == 9) {
        return loc().balanceRecharge();
    }
    if (!name.isEmpty() && name.compare(QStringLiteral("deposit"), Qt::CaseInsensitive) != 0) {
        return name;
    }
    return loc().unknownPlanName();
}

QString OrdersController::periodText(const QString& period)
{
    const std::pair<const char*, QString> fixed[] = {
        {"deposit", loc().balanceRecharge()},       {"tessiv_recharge", loc().tessivOrderTypeRecharge()},
        {"tessiv_new", loc().tessivOrderTypeNew()}, {"tessiv_renew", loc().tessivOrderTypeRenew()},
        {"month_price", loc().monthPrice()},        {"quarter_price", loc().quarterPrice()},
        {"half_year_price", loc().halfYearPrice()}, {"year_price", loc().yearPrice()},
        {"two_year_price", loc().twoYearPrice()},   {"three_year_price", loc().threeYearPrice()},
        {"onetime_price", loc().oneTimePrice()},    {"reset_price", loc().resetPrice()},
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
            return QString::number(n) + loc().month();
        }
    }
    return loc().unknownPeriod();
}

QString OrdersController::statusText(qint64 status)
{
    switch (status) {
    case 0:
        return loc().waitingPayment();
    case 1:
        return loc().openingService();
    case 2:
        return loc().canceled();
    case 3:
        return loc().completed();
    case 4:
        return loc().deduction();
    default:
        return loc().unknownStatus();
    }
}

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
