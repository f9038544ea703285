#pragma once

// The purchase of the traffic-reset package from the profile tab or the dashboard: confirmation, loading, the
// plan's reset price (at most 30 s), the order, then the payment page. The screen that started it is reached
// through ResetTrafficHost; once it is gone the flow stops quietly.

#include "async/clock.h"
#include "panel/checkout_runner.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace korvel::panel {

class ApiService;

// What the payment page (Commerce screens) is opened with.
struct PaymentPageRequest {
    QString tradeNo;
    qint64 planId = 0;
    QString period;
    qint64 totalAmountCents = 0;
    qint64 payAmountCents = 0;
};

// What the purchase needs of the screen that started it, beyond a checkout's.
class ResetTrafficHost : public CheckoutHost {
public:
    // A dialog with the title, the message in a scroll box, Cancel and the emphasised Confirm; true only for
    // Confirm.
    virtual QCoro::Task<bool> confirm(QString title, QString message) = 0;
    // A loading dialog over the screen (a progress mark and the text) that neither a tap outside nor Back closes;
    // closeLoading takes it away.
    virtual void showLoading(const QString& text) = 0;
    virtual void closeLoading() = 0;
    // A snack bar in the theme's error colour. With the orders action it carries "Orders", which opens the order
    // list, and stays until dismissed.
    virtual void showErrorSnackBar(const QString& text, bool withOrdersAction) = 0;
    // Pushes the payment page and ends when it closes.
    virtual QCoro::Task<> openPaymentPage(PaymentPageRequest request) = 0;
};

inline constexpr qint64 kResetTrafficPlanDetailLimitMs = 30'000;
inline const QString kResetPricePeriod = QStringLiteral("reset_price");

// Buys the traffic-reset package of the plan (nothing for a plan id below 1). Never fails: a failure becomes an
// error snack bar, with the orders action when an unpaid order stands in the way.
QCoro::Task<> startResetTrafficPurchase(ApiService& api, std::shared_ptr<ResetTrafficHost> host, qint64 planId,
                                        Clock& clock = Clock::system());

} // namespace korvel::panel
