#pragma once

// The payment page: binds PaymentPageController to the order card, the payment methods, the pay button and the
// instructions, with the loading and error views. It is the controller's host: snack bars, the confirmations, the
// checkout dialog, the browser and the in-app payment page, leaving.

#include "pages/commerce/payment_page_controller.h"
#include "pages/screen/screen_context.h"

#include <QWidget>

namespace korvel::richtext {
class ImageCache;
}

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel::navigation {
class PopScope;
}

namespace korvel::widgets {
class CommonScaffold;
class LoadStateView;
} // namespace korvel::widgets

namespace korvel::commerce {

class PaymentPage : public QWidget, public PaymentPageHost {
    Q_OBJECT

public:
    // The services come from the context; hooks of the page are filled from it too.
    PaymentPage(const screen::ScreenContext& context, PaymentPageArgs args, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly.
    PaymentPage(PaymentPageArgs args, PaymentPageController::Services services, QWidget* parent = nullptr);
    ~PaymentPage() override;

    PaymentPageController& controller() { return *_controller; }
    QPushButton* payButton() const { return _payButton; }
    // The rounded boxes as last drawn: the order card, the no-method hint while it shows, the instructions.
    QList<QFrame*> boxes() const { return _boxes; }
    // The app bar's Back: it asks before an unpaid order is left.
    QAbstractButton* backButton() const;

    // Hooks the context cannot give in tests; each has a sound default.
    std::function<void(const QString& text, SnackTone tone)> snackBar;
    std::function<void()> onPaymentSucceeded;

    // PaymentPageHost
    void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone) override;
    std::function<void(const QString&, SnackTone)> windowSnackBar() override;
    QCoro::Task<std::optional<bool>> confirmChangePlan(bool deductsCurrentPlan) override;
    QCoro::Task<std::optional<bool>> confirmCancelOrder() override;
    QCoro::Task<bool> openExternal(QUrl url) override;
    QCoro::Task<bool> openPaymentWebView(QUrl url, QString tradeNo) override;
    QCoro::Task<> showCheckoutDialog(panel::CheckoutDialogRequest request) override;
    void closePage(std::optional<bool> result) override;
    void popToFirst() override;
    void paymentSucceeded() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void render();
    void renderContent();
    QCoro::Task<> onBack();

    const screen::ScreenContext _context;
    PaymentPageController* _controller; // child
    widgets::LoadStateView* _body = nullptr;
    widgets::CommonScaffold* _scaffold = nullptr;
    QWidget* _contentView = nullptr;
    QVBoxLayout* _contentLayout = nullptr;
    QPushButton* _payButton = nullptr;
    QList<QFrame*> _boxes;
    QWidget* _refreshButton = nullptr;
    navigation::PopScope* _popScope = nullptr; // child
    richtext::ImageCache* _images = nullptr;   // child
    bool _backRunning = false;
    bool _shownBefore = false;
};

} // namespace korvel::commerce
