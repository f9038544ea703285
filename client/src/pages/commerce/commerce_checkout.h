#pragma once

// What the commerce screens give the checkout flows of other screens: the orders list as a side sheet, the pages and
// dialogs of a checkout (app::CheckoutScreens), and the traffic-reset purchase the account tab and the dashboard
// start with a plan id.

#include "app/checkout_host.h"
#include "pages/screen/screen_context.h"
#include "panel/reset_traffic_purchase.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace korvel::commerce {

inline constexpr int kOrdersSheetWidth = 450;

// The orders list as a side sheet at most 450 wide (a page in the mobile view), over the navigator of from.
QCoro::Task<> showOrders(screen::ScreenContext context, QPointer<QWidget> from);

// The payment page for an order the traffic-reset purchase made; ends when the page closes.
QCoro::Task<> pushPaymentPage(QPointer<QWidget> from, panel::PaymentPageRequest request);

// The in-app payment page for url; true when it ended with the order paid.
QCoro::Task<bool> pushPaymentWebView(QPointer<QWidget> from, QUrl url);

// The hooks of a checkout started from a screen: the in-app payment page, the checkout dialog, the payment page,
// the orders list and snack bars through the global state. Empty hooks without an application.
app::CheckoutScreens checkoutScreens(const screen::ScreenContext& context);

// A checkout host for the screen from; null without an application.
std::shared_ptr<app::CheckoutHost> makeCheckoutHost(const screen::ScreenContext& context, QWidget* from);

// Buys the traffic-reset package of the plan from the screen from: confirmation, loading, the reset order, then the
// payment page. Never fails; nothing happens without an application or once from is gone.
QCoro::Task<> startResetTrafficPurchase(screen::ScreenContext context, QPointer<QWidget> from, qint64 planId);

} // namespace korvel::commerce
