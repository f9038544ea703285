#pragma once

// The orders list without pixels: fetching (visible or silent), the host's refresh, cancelling one order after the
// user agreed, paying one, and the texts of an order card. What only the list can show goes through OrdersHost.

#include "models/panel_order.h"
#include "pages/commerce/payment_page_controller.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::commerce {

class OrdersHost {
public:
    virtual ~OrdersHost() = default;
    virtual void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) = 0;
    // The cancel question; none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmCancelOrder() = 0;
    // The payment page; true when it ended with the order paid.
    virtual QCoro::Task<bool> openPaymentPage(PaymentPageArgs args) = 0;
};

class OrdersController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshSettleMs = 300;

    struct Services {
        panel::ApiService* api = nullptr; // not owned
        Clock* clock = nullptr;           // not owned
        std::function<QString()> currencySymbol;
        std::function<bool()> isTessiv;
    };

    OrdersController(Services services, OrdersHost& host, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QList<Order>& orders() const { return _orders; }
    bool isCancelling(const QString& tradeNo) const { return _cancelling.contains(tradeNo); }
    bool isRefreshing() const { return _isRefreshing; }

    QCoro::Task<> fetchOrders(bool silent = false);
    QCoro::Task<> handleRefresh();
    QCoro::Task<> cancelOrder(Order order);
    QCoro::Task<> payOrder(Order order);

    QString orderTitle(const Order& order) const;
    static QString periodText(const QString& period);
    static QString statusText(qint64 status);
    QString formatPrice(qint64 cents) const;
    static QString formatDate(qint64 unixTime);
    static PaymentPageArgs paymentArgs(const Order& order);

signals:
    void changed();
    // The number of orders waiting for payment, after every successful fetch.
    void pendingCountChanged(int count);

private:
    Services _services;
    OrdersHost& _host;
    QList<Order> _orders;
    bool _isLoading = true;
    std::optional<QString> _errorMessage;
    QSet<QString> _cancelling;
    bool _isRefreshing = false;
};

} // namespace korvel::commerce
