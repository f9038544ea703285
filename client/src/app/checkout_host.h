#pragma once

// The screen that started a checkout or a traffic-reset purchase, as those flows see it: mounted while its widget
// lives; messages, the confirmation and the loading dialog through the global state; web links to the system's
// browser; the commerce screens' own pages and dialogs through the hooks those screens hand in. One host is made
// per run; the application's one PaymentCheckoutRunner takes it.

#include "app/global_state.h"
#include "panel/reset_traffic_purchase.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace korvel::app {

// What only the commerce screens can show. Each hook gets the starting screen as its context; a hook left empty
// shows nothing (the web view then counts as not paid, the dialog and the page as closed at once).
struct CheckoutScreens {
    std::function<QCoro::Task<bool>(QWidget* context, QUrl url)> paymentWebView;
    std::function<QCoro::Task<>(QWidget* context, panel::CheckoutDialogRequest request)> checkoutDialog;
    std::function<QCoro::Task<>(QWidget* context, panel::PaymentPageRequest request)> paymentPage;
    std::function<void(QWidget* context)> showOrders;
    // A snack bar over the context: durationMs 0 the default time, error in the theme's error colour, with the
    // action it stays until dismissed. Empty: the global state's transient message.
    std::function<void(QWidget* context, const QString& text, qint64 durationMs, bool error,
                       const std::optional<MessageActionState>& action)>
        snackBar;
};

class CheckoutHost : public panel::ResetTrafficHost {
public:
    // globalState is not owned and must outlive the host; the context may go at any time.
    CheckoutHost(QWidget* context, GlobalState& globalState, CheckoutScreens screens);
    ~CheckoutHost() override;

    bool isMounted() const override;
    void showSnackBar(const QString& text, qint64 durationMs = 0) override;
    // Only http and https addresses reach the browser.
    QCoro::Task<bool> openExternal(QUrl url) override;
    QCoro::Task<bool> openPaymentWebView(QUrl url) override;
    QCoro::Task<> showCheckoutDialog(panel::CheckoutDialogRequest request) override;
    QCoro::Task<bool> confirm(QString title, QString message) override;
    void showLoading(const QString& text) override;
    void closeLoading() override;
    void showErrorSnackBar(const QString& text, bool withOrdersAction) override;
    QCoro::Task<> openPaymentPage(panel::PaymentPageRequest request) override;

    // The system's browser; tests give their own.
    std::function<bool(const QUrl&)> openUrl;

    // The progress mark, a 20-pixel gap and the text, as the loading dialog shows them.
    static QDialog* makeLoadingDialog(const QString& text, QWidget* parent);

private:
    void snackBar(const QString& text, qint64 durationMs, bool error, const std::optional<MessageActionState>& action);

    QPointer<QWidget> _context;
    GlobalState& _globalState;
    CheckoutScreens _screens;
    QPointer<QDialog> _loading;
};

} // namespace korvel::app
