#pragma once

// The plan detail page: the plan's header, the grid of price options, the notice of the chosen option, the coupon
// box, the payment summary and Buy now. Binds PlanDetailController and is its host.

#include "pages/commerce/commerce_routes.h"
#include "pages/commerce/plan_detail_controller.h"
#include "pages/screen/screen_context.h"

#include <QIcon>
#include <QWidget>

class QAbstractButton;

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace korvel::ui {
class TextField;
}

namespace korvel::widgets {
class CommonScaffold;
}

namespace korvel::commerce {

class PageSnackBar;

class PlanDetailPage : public QWidget, public PlanDetailHost {
    Q_OBJECT

public:
    PlanDetailPage(const screen::ScreenContext& context, const PlanDetailArgs& args, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly.
    PlanDetailPage(const PlanDetailArgs& args, PlanDetailController::Services services, QWidget* parent = nullptr);

    PlanDetailController& controller() { return *_controller; }
    QPushButton* buyButton() const { return _buy; }
    QLineEdit* couponField() const { return _coupon; }
    QPushButton* checkButton() const { return _check; }
    QWidget* summary() const { return _summary; }
    QAbstractButton* refreshButton() const { return _refreshButton; }
    // The app bar's Back.
    QAbstractButton* backButton() const;
    QList<QPushButton*> priceCards() const { return _cards; }
    PageSnackBar* snack() const { return _snack; }

    std::function<void(const QString&, SnackTone)> snackBar;
    std::function<void(const PaymentPageArgs&)> onOpenPayment;

    // PlanDetailHost
    void showSnackBar(const QString& text, qint64 durationMs, SnackTone tone, bool withOrdersAction) override;
    void openPaymentPage(const PaymentPageArgs& args) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Check beside the coupon field while the field keeps room for its whole hint, else under it.
    void fitCouponRow();

protected:
private:
    void build(const PlanDetailArgs& args);
    void render();
    // 3 price columns in a window wider than 600, else 2.
    int gridColumns() const;
    QWidget* priceCard(const PriceOption& option, bool selected);
    // The card's price line (rich text): the amount, a coupon's or the list price struck through beside it.
    QString priceText(const PriceOption& option, bool resetLoading) const;

    const screen::ScreenContext _context;
    PlanDetailController* _controller = nullptr; // child
    QWidget* _gridHost = nullptr;
    QGridLayout* _grid = nullptr;
    QLabel* _notice = nullptr;
    QLineEdit* _coupon = nullptr;
    QPushButton* _check = nullptr;
    ui::TextField* _couponField = nullptr;
    int _columns = 0;
    QLabel* _couponBox = nullptr;
    QWidget* _summary = nullptr;
    QVBoxLayout* _summaryLayout = nullptr;
    QPushButton* _buy = nullptr;
    QAbstractButton* _refreshButton = nullptr;
    widgets::CommonScaffold* _scaffold = nullptr;
    QIcon _refreshIcon;
    QList<QPushButton*> _cards;
    PageSnackBar* _snack = nullptr; // child
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _contentColumn = nullptr;
    QBoxLayout* _couponRow = nullptr;
};

} // namespace korvel::commerce
