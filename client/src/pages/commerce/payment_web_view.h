#pragma once

// The in-app payment page is in the web module (webview/payment_web_view_page.h); this makes it through the module.

#include "pages/commerce/commerce_routes.h"
#include "ui/web_module.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvel::commerce {

using OrderStatusQuery = std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)>;
using PaymentWebViewFactory = QWidget*(PaymentWebViewArgs args, OrderStatusQuery orderStatus, QWidget* parent);
inline constexpr ui::ModuleFunction<PaymentWebViewFactory> kPaymentWebViewFactory{ui::Module::web,
                                                                                  "commerce.paymentWebView"};

// The payment page; without the web module, a page that says the embedded browser is missing.
QWidget* createPaymentWebViewPage(PaymentWebViewArgs args, OrderStatusQuery orderStatus, QWidget* parent);

} // namespace korvel::commerce
