#pragma once

// The balance top-up page: the balance, the amount field with its minimum, the methods that may pay a top-up and
// the submit bar. Binds BalanceRechargeController and is its host.

#include "pages/commerce/balance_recharge_controller.h"
#include "pages/screen/screen_context.h"

#include <QWidget>

namespace korvel::richtext {
class ImageCache;
}

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvel::widgets {
class LoadStateView;
}

namespace korvel::commerce {

class PaymentMethodTile;

class BalanceRechargePage : public QWidget, public BalanceRechargeHost {
    Q_OBJECT

public:
    BalanceRechargePage(const screen::ScreenContext& context, QWidget* parent = nullptr);
    // For tests and the gallery: services given directly.
    BalanceRechargePage(BalanceRechargeController::Services services, QWidget* parent = nullptr);

    BalanceRechargeController& controller() { return *_controller; }
    QLineEdit* amountField() const { return _amount; }
    QLabel* currencyLabel() const { return _currency; }
    QPushButton* submitButton() const { return _submit; }
    QWidget* summary() const { return _summary; }
    // The summary's rows, a label and its value each; none while the amount is under the minimum.
    struct SummaryRow {
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };
    QList<SummaryRow> summaryRows() const { return _summaryRows; }
    // The balance card and the wallet before its title.
    QFrame* hero() const { return _hero; }
    QWidget* walletIcon() const { return _wallet; }
    // The icons of the form's two captions: the amount's, then the payment method's.
    QList<QLabel*> sectionIcons() const { return _sectionIcons; }
    // In place of the tiles when no method may pay a top-up; all null otherwise.
    struct NoMethodNotice {
        QFrame* box = nullptr;
        QLabel* icon = nullptr;
        QLabel* text = nullptr;
    };
    NoMethodNotice noMethodNotice() const { return _noMethod; }
    // The shown tile of a method; null when the list has none for it.
    PaymentMethodTile* methodTile(qint64 id) const;

    std::function<void(const QString&)> snackBar;

    // BalanceRechargeHost
    void showSnackBar(const QString& text) override;
    std::shared_ptr<panel::CheckoutHost> checkoutHost() override;
    void closePaid() override;

private:
    void build();
    void render();
    void renderSummary();
    void renderMethods();

    const screen::ScreenContext _context;
    BalanceRechargeController* _controller;  // child
    richtext::ImageCache* _images = nullptr; // child
    widgets::LoadStateView* _body = nullptr;
    QLabel* _balance = nullptr;
    QLabel* _currency = nullptr;
    QWidget* _amountBox = nullptr; // the amount's outlined field
    QLineEdit* _amount = nullptr;
    QLabel* _minimum = nullptr;
    QWidget* _methods = nullptr;
    QVBoxLayout* _methodsLayout = nullptr;
    // The tiles stay while the methods, the symbol in their fee labels and the theme do, so that a choice animates.
    QList<PaymentMethod> _shownMethods;
    QList<PaymentMethodTile*> _tiles; // children of _methods, in _shownMethods' order
    QString _shownSymbol;
    bool _methodsStale = true;
    QWidget* _summary = nullptr;
    QGridLayout* _summaryLayout = nullptr;
    QPushButton* _submit = nullptr;
    QList<SummaryRow> _summaryRows; // children of _summary
    QFrame* _hero = nullptr;
    QWidget* _wallet = nullptr;
    QList<QLabel*> _sectionIcons;
    NoMethodNotice _noMethod; // children of _methods
};

} // namespace korvel::commerce
