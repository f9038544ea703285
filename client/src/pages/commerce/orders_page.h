#pragma once

// The orders list: one card per order (status strip, period and amount, trade number to copy, times, and for an
// unpaid order Cancel and Pay), with the loading, error and empty views. Binds OrdersController and is its host.
// Opened from the account tab, its app bar carries the refresh button that reloads the list silently.

#include "pages/commerce/orders_controller.h"
#include "pages/screen/screen_context.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QStackedLayout;
class QVBoxLayout;
class QLabel;

namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::commerce {

class OrdersPage : public QWidget, public OrdersHost {
    Q_OBJECT

public:
    // Whether the app bar offers the refresh button (the account tab's sheet does, the plans' shortcut not).
    enum class RefreshButton { hidden, shown };

    OrdersPage(const screen::ScreenContext& context, QWidget* parent = nullptr,
               RefreshButton refresh = RefreshButton::hidden);
    // For tests and the gallery: services given directly.
    OrdersPage(OrdersController::Services services, QWidget* parent = nullptr,
               RefreshButton refresh = RefreshButton::hidden);

    OrdersController& controller() { return *_controller; }
    // Null where the app bar offers none.
    QAbstractButton* refreshButton() const { return _refreshButton; }
    // The ring in the refresh button's place while a reload runs; null with the button.
    QWidget* refreshRing() const { return _refreshRing; }

    // An order's card as drawn, with its status pill and, while it is unpaid, its Cancel and Pay buttons.
    struct OrderCard {
        QWidget* card = nullptr;
        QLabel* status = nullptr;
        QAbstractButton* cancel = nullptr;
        QAbstractButton* pay = nullptr;
        QString tradeNo;
    };
    // The cards of the list last drawn, in its order.
    QList<OrderCard> orderCards() const { return _orderCards; }
    // The card of one order; all null when the list does not show it.
    OrderCard orderCardOf(const QString& tradeNo) const;

    std::function<void(const QString&, SnackTone)> snackBar;
    std::function<QCoro::Task<std::optional<bool>>()> askCancel;

    // OrdersHost
    void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) override;
    QCoro::Task<std::optional<bool>> confirmCancelOrder() override;
    QCoro::Task<bool> openPaymentPage(PaymentPageArgs args) override;

private:
    void build(RefreshButton refresh);
    QWidget* refreshAction();
    void render();
    QWidget* orderCard(const Order& order, QWidget* parent);

    const screen::ScreenContext _context;
    OrdersController* _controller; // child
    widgets::LoadStateView* _body = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QAbstractButton* _refreshButton = nullptr;
    QStackedLayout* _refreshStack = nullptr;
    QWidget* _refreshRing = nullptr;
    QList<OrderCard> _orderCards;
};

} // namespace korvel::commerce
