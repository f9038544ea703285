#pragma once

// The checkout of an order just made: its checkout result, an order paid at once, a payment link opened in the
// browser (or the in-app payment page when the browser cannot be opened), or the QR-code checkout dialog. The
// screen that started it is reached through CheckoutHost, so the flow stops quietly once that screen is gone. Only
// web links are opened, and only one checkout runs at a time.
//
// Beside it: the handling fee of a payment method, and when the traffic-reset package is offered.

#include "async/clock.h"
#include "base/json.h"
#include "models/panel_account.h"
#include "models/panel_order.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::panel {

class ApiService;

// The checkout dialog of an order (Commerce screens): it asks the status when the user says he paid or cancels.
struct CheckoutDialogRequest {
    QString tradeNo;
    bool isQrCode = false;
    QString qrCode; // only for a QR code
    // Called when the dialog sees the order paid (status 1 or 3).
    std::function<void()> onPaid;
    // Cancels the order; true when the panel did.
    std::function<QCoro::Task<bool>()> cancelOrder;
    std::function<QCoro::Task<qint64>(QString tradeNo)> orderStatus;
};

// What the checkout needs of the screen that started it.
class CheckoutHost {
public:
    virtual ~CheckoutHost() = default;
    // Whether the screen is still there; nothing more is shown once it is not.
    virtual bool isMounted() const = 0;
    // durationMs 0: the toolkit's default.
    virtual void showSnackBar(const QString& text, qint64 durationMs = 0) = 0;
    // Opens the address in the system's browser; false when it cannot.
    virtual QCoro::Task<bool> openExternal(QUrl url) = 0;
    // The in-app payment page; true when it saw the payment succeed or the user said he paid.
    virtual QCoro::Task<bool> openPaymentWebView(QUrl url) = 0;
    // Shows the dialog (not closed by a tap outside) and ends when it closes.
    virtual QCoro::Task<> showCheckoutDialog(CheckoutDialogRequest request) = 0;
};

// The one rule for every address a payment goes to, the browser's or the in-app page's, its redirects included:
// a valid address (read strictly) with the scheme http or https and a host; none otherwise.
std::optional<QUrl> paymentUrl(const QString& link);

class PaymentCheckoutRunner {
public:
    static constexpr qint64 kInAppNoticeMs = 2'000;

    // Not owned; must outlive the runner.
    explicit PaymentCheckoutRunner(ApiService& api) : _api(api) {}

    // True when the order is known to be paid. Never fails: a failure becomes a snack bar and false. A run asked
    // for while another is in progress gives false at once.
    QCoro::Task<bool> run(std::shared_ptr<CheckoutHost> host, QString tradeNo, qint64 paymentMethodId,
                          std::optional<Json> checkout);
    bool isRunning() const { return _running; }

    // An integer as it is; "link" and "url" 1, "qrcode" and "qr" 0; otherwise its text as an integer, else 1.
    static int parsePaymentType(const Json& type);
    static bool isDirectSuccess(const QString& data);

private:
    QCoro::Task<bool> runOnce(std::shared_ptr<CheckoutHost> host, QString tradeNo, qint64 paymentMethodId,
                              std::optional<Json> checkout);
    QCoro::Task<bool> handleExternalPayment(std::shared_ptr<CheckoutHost> host, QString link, QString tradeNo);
    QCoro::Task<bool> showCheckoutDialog(std::shared_ptr<CheckoutHost> host, bool isQrCode, QString tradeNo,
                                         QString qrCode);
    QCoro::Task<bool> cancelOrder(std::shared_ptr<CheckoutHost> host, QString tradeNo);
    CheckoutDialogRequest dialogRequest(const std::shared_ptr<CheckoutHost>& host, bool isQrCode,
                                        const QString& tradeNo, const QString& qrCode,
                                        const std::shared_ptr<bool>& paid);

    ApiService& _api;
    bool _running = false;
};

// The fee of a method for an amount, in cents: the percentage part rounded half away from zero, plus a fixed fee
// above 0 (a negative fixed fee is not subtracted).
qint64 calculateHandlingFeeCents(qint64 amountCents, const PaymentMethod& method);
qint64 calculatePayAmountWithHandlingFee(qint64 amountCents, const std::optional<PaymentMethod>& method);
// "Handling amount:2.5% + <fixed>", or "Handling amount:Not available"; only the parts that add a fee are shown.
QString formatPaymentHandlingFeeLabel(const PaymentMethod& method, const std::function<QString(qint64)>& formatCents);
// Whether the method adds a fee: a percentage above 0 or a fixed fee above 0, as the computation counts them.
bool paymentMethodHasHandlingFee(const PaymentMethod& method);

// The traffic-reset package is offered for a plan with a running, unexpired subscription whose traffic is low.
bool shouldShowResetTrafficButton(const std::optional<SubscribeInfo>& info, const QDateTime& now);

} // namespace korvel::panel
