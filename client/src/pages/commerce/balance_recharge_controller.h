#pragma once

// The balance top-up without pixels: the balance and the methods that may pay a top-up, the typed amount in
// cents, and the top-up itself (the order, then the shared checkout runner). What only the page can do goes
// through BalanceRechargeHost.

#include "models/panel_account.h"
#include "models/panel_order.h"
#include "pages/commerce/payment_page_controller.h"
#include "panel/checkout_runner.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::commerce {

// A method that pays from the balance itself ("balance" in any case, or the id -1).
bool paymentMethodIsBalance(const PaymentMethod& method);
QList<PaymentMethod> rechargeEligiblePaymentMethods(const QList<PaymentMethod>& methods);
// The typed amount in cents: none for an empty, unreadable or non-positive text.
std::optional<qint64> parseAmountCents(const QString& text);

// Whether the amount field may hold text: digits, at most one point and at most two digits after it.
bool isAmountText(const QString& text);
// The amount field after an edit that turned before into after with the cursor at cursor (just after what was
// typed or pasted): of the inserted text only its longest leading part that keeps the field an amount stays, the
// text around it is kept, and the cursor goes to the end of what stayed.
struct AmountEdit {
    QString text;
    int cursor = 0;
    bool operator==(const AmountEdit&) const = default;
};
AmountEdit fitAmountEdit(const QString& before, const QString& after, int cursor);

class BalanceRechargeHost {
public:
    virtual ~BalanceRechargeHost() = default;
    virtual void showSnackBar(const QString& text) = 0;
    // What the checkout runner needs of the page for one run.
    virtual std::shared_ptr<panel::CheckoutHost> checkoutHost() = 0;
    // Closes the page with true after a paid top-up.
    virtual void closePaid() = 0;
};

class BalanceRechargeController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMinimumCents = 100;

    struct Services {
        panel::ApiService* api = nullptr;               // not owned
        panel::PaymentCheckoutRunner* runner = nullptr; // not owned
        std::function<QString()> currencySymbol;
        std::function<bool()> isTessiv;
        // The account the state holds, none when it holds none.
        std::function<std::optional<UserInfo>()> userInfo;
        std::function<void(const UserInfo&)> updateUserInfo;
        // Asks the account state to fetch again; not awaited.
        std::function<void()> refetchUserInfo;
        std::function<void()> notifyPaymentSuccess;
        std::function<QCoro::Task<>()> sessionExpired;
    };

    BalanceRechargeController(Services services, BalanceRechargeHost& host, QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    bool isSubmitting() const { return _isSubmitting; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QList<PaymentMethod>& paymentMethods() const { return _paymentMethods; }
    const std::optional<PaymentMethod>& selectedPaymentMethod() const { return _selected; }
    qint64 balanceCents() const { return _balanceCents; }
    const std::optional<qint64>& amountCents() const { return _amountCents; }
    // Off without a method to pay with too: the "No payment method" box above says why.
    bool isSubmitEnabled() const
    {
        return !_isSubmitting && _amountCents.value_or(0) >= kMinimumCents && !_paymentMethods.isEmpty();
    }
    // The symbol prices are shown with: the state's, else "¥".
    QString currencySymbol() const;
    QString formatPrice(qint64 cents) const;
    // The submit button's text: "Top up now" and, from the minimum on, the amount to pay with the fee.
    QString submitText() const;

    QCoro::Task<> load();
    void setAmountText(const QString& text);
    void selectPaymentMethod(const PaymentMethod& method);
    QCoro::Task<> submit();

signals:
    void changed();

private:
    Services _services;
    BalanceRechargeHost& _host;
    bool _isLoading = true;
    bool _isSubmitting = false;
    std::optional<QString> _errorMessage;
    QList<PaymentMethod> _paymentMethods;
    std::optional<PaymentMethod> _selected;
    qint64 _balanceCents = 0;
    std::optional<qint64> _amountCents;
};

} // namespace korvel::commerce
