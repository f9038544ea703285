#pragma once

// The orders list: one card per order (status strip, period and amount, trade number to copy, times, and for an
// unpaid order Cancel and Pay), with the loading, error and empty views. Binds OrdersController and is its host.

#include "pages/commerce/orders_controller.h"
#include "pages/screen/screen_context.h"

#include <QWidget>

class QStackedLayout;
class QVBoxLayout;
class QLabel;

namespace korvel::commerce {

class OrdersPage : public QWidget, public OrdersHost {
    Q_OBJECT

public:
    OrdersPage(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly.
    OrdersPage(OrdersController::Services services, QWidget* parent = nullptr);

    OrdersController& controller() { return *_controller; }

    std::function<void(const QString&, SnackTone)> snackBar;
    std::function<QCoro::Task<std::optional<bool>>()> askCancel;

    // OrdersHost
    void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) override;
    QCoro::Task<std::optional<bool>> confirmCancelOrder() override;
    QCoro::Task<bool> openPaymentPage(PaymentPageArgs args) override;

private:
    void build();
    void render();
    QWidget* orderCard(const Order& order, QWidget* parent);

    const screen::ScreenContext _context;
    OrdersController* _controller; // child
    QStackedLayout* _stack = nullptr;
    QLabel* _errorLabel = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
};

} // namespace korvel::commerce
