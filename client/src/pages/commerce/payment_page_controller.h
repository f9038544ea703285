#pragma once

// The payment page's rules without pixels: loading the order and the payment methods, the manual refresh, the
// order's figures, the pay flow with its four roads (paid at once, the browser, the in-app payment page, the QR
// code), cancelling from a checkout dialog and the guard on leaving an unpaid order. What only the page can show
// (snack bars, dialogs, other pages, leaving) goes through PaymentPageHost; the controller ends with its page.

#include "async/clock.h"
#include "models/panel_order.h"
#include "panel/checkout_runner.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::commerce {

// What an opener hands the payment page. Amounts in cents.
struct PaymentPageArgs {
    QString orderNo; // empty for a Tessiv plan purchase, whose order is made on payment
    qint64 planId = 0;
    QString period;
    std::optional<qint64> quantity;
    std::optional<QString> couponCode;
    qint64 listAmount = 0; // before discounts
    qint64 amount = 0;     // after discounts, before any handling fee
};

enum class SnackTone { normal, success, error };

// What the page does for its controller; the page widget implements it, tests record it.
class PaymentPageHost {
public:
    virtual ~PaymentPageHost() = default;
    // durationMs 0: the default time.
    virtual void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) = 0;
    // Shows a message over the window rather than the page; the function stays usable after the page has gone.
    virtual std::function<void(const QString& text, SnackTone tone)> windowSnackBar() = 0;
    // The change-plan confirmation; none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmChangePlan(bool deductsCurrentPlan) = 0;
    // The leave confirmation; none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmCancelOrder() = 0;
    // The system's browser; false when it cannot open the address.
    virtual QCoro::Task<bool> openExternal(QUrl url) = 0;
    // The in-app payment page; true when it says the payment is done.
    virtual QCoro::Task<bool> openPaymentWebView(QUrl url, QString tradeNo) = 0;
    // The checkout dialog (not closed by a tap outside); ends when it closes.
    virtual QCoro::Task<> showCheckoutDialog(panel::CheckoutDialogRequest request) = 0;
    // Closes the page with the result.
    virtual void closePage(std::optional<bool> result) = 0;
    // Removes every route above the first of the page's navigator.
    virtual void popToFirst() = 0;
    // Tells the home screen to reload the subscription and shows the dashboard.
    virtual void paymentSucceeded() = 0;
};

class PaymentPageController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRefreshIntervalMs = 1'500;
    static constexpr qint64 kDirectSuccessDelayMs = 1'000;
    static constexpr qint64 kSuccessMessageDelayMs = 500;
    static constexpr qint64 kCloseAfterCancelMs = 300;
    static constexpr qint64 kShortSnackMs = 1'000;
    static constexpr qint64 kLongSnackMs = 2'000;

    struct Services {
        panel::ApiService* api = nullptr; // not owned
        Clock* clock = nullptr;           // not owned
        // The current currency symbol; "¥" when it gives none.
        std::function<QString()> currencySymbol;
        // Whether the remote configuration in force names the Tessiv panel; asked at each use.
        std::function<bool()> isTessiv;
    };

    // host is not owned and must outlive the controller (the page owns both).
    PaymentPageController(PaymentPageArgs args, Services services, PaymentPageHost& host, QObject* parent = nullptr);
    ~PaymentPageController() override;

    // Starts the first load.
    void start();

    const PaymentPageArgs& args() const { return _args; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QList<PaymentMethod>& paymentMethods() const { return _paymentMethods; }
    const std::optional<OrderDetail>& orderDetail() const { return _orderDetail; }
    const std::optional<PaymentMethod>& selectedPaymentMethod() const { return _selectedPaymentMethod; }
    bool isSubmitting() const { return _isSubmitting; }
    bool isRefreshing() const { return _isRefreshing; }
    QString effectiveOrderNo() const;

    // Money as the page shows it: the symbol, a minus for a negative amount, two decimals; none is "Not available".
    QString formatPrice(std::optional<qint64> cents) const;
    qint64 finalPayAmount() const;
    bool shouldShowFinalAmount() const;
    bool isTessiv() const;

    // One row of the order card; amounts already formatted.
    enum class RowKind { title, plain, strikethrough, deduction, handling, finalAmount, status };
    struct InfoRow {
        RowKind kind = RowKind::plain;
        QString label;
        QString value;
        qint64 status = 0; // for the status row
    };
    QList<InfoRow> orderInfoRows() const;
    // The fee label of a method, empty when it adds none.
    QString handlingFeeLabel(const PaymentMethod& method) const;
    bool isPayEnabled() const;
    QString payButtonText() const;

    // Commands of the page.
    void retryInitialLoad();
    void refresh();
    // Reads the order again without the loading view or a message: its state may have changed elsewhere (paid or
    // cancelled from the orders list). Nothing while a load, a refresh or a payment runs.
    void reloadOrder();
    void selectPaymentMethod(const PaymentMethod& method);
    void submitPayment();
    // Back on the content view; true when the page may close (it then closes without a result).
    QCoro::Task<bool> handleBackPressed();

    // The dialogs' callbacks; public for the dialogs and tests.
    QCoro::Task<qint64> checkOrderStatus(QString orderNo);
    QCoro::Task<bool> onCancelOrder();

signals:
    void changed();

private:
    QCoro::Task<> loadInitialData();
    QCoro::Task<> fetchOrderDetail(std::optional<QString> orderNo = std::nullopt);
    QCoro::Task<> fetchPaymentMethods();
    QCoro::Task<> runRefresh();
    QCoro::Task<> runReloadOrder();
    // The order's status as the panel has it now, read again when it differs; -1 when it cannot be asked.
    QCoro::Task<qint64> currentStatus();
    QCoro::Task<> runSubmitPayment();
    QCoro::Task<> handleExternalPayment(QString link);
    QCoro::Task<> openPaymentInWebView(QUrl url);
    QCoro::Task<> showCheckoutDialog(bool qrMode, QString content);
    QCoro::Task<> handleDirectPaymentSuccess();
    QCoro::Task<bool> cancelOrderSilently();
    void onPaymentSuccess();
    void showSuccessMessage();
    panel::CheckoutDialogRequest dialogRequest(bool qrMode, const QString& content);
    OrderDetail buildTessivPendingOrderDetail() const;
    QString errorText(const std::exception_ptr& failure) const;

    PaymentPageArgs _args;
    Services _services;
    PaymentPageHost& _host;

    bool _isLoading = true;
    std::optional<QString> _errorMessage;
    QList<PaymentMethod> _paymentMethods;
    std::optional<OrderDetail> _orderDetail;
    std::optional<PaymentMethod> _selectedPaymentMethod;
    bool _isSubmitting = false;
    QString _orderNo;
    bool _isRefreshing = false;
    bool _isReloading = false;
    std::optional<qint64> _lastRefreshAtMs;
    std::unique_ptr<TimerHandle> _closeTimer;
    std::unique_ptr<TimerHandle> _directSuccessTimer;
};

} // namespace korvel::commerce

Q_DECLARE_METATYPE(korvel::commerce::PaymentPageArgs)
