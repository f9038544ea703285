#pragma once

// What the in-app payment page decides: which addresses look like a provider's success page, and what Back and
// such an address do. An address is only a hint; the panel's status of the order decides whether it is paid.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::commerce {

// Whether an address looks like a payment provider's success page.
bool isPaymentSuccessUrl(const QString& address);

enum class LeaveAction { paid, leave, cancel };

class PaymentWebViewState : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The panel's status of the order; none when it cannot be asked.
        std::function<QCoro::Task<std::optional<qint64>>(QString tradeNo)> orderStatus;
        // Closes the page with the result.
        std::function<void(bool paid)> close;
        std::function<bool()> canGoBack;
        std::function<void()> goBack;
        std::function<QCoro::Task<std::optional<LeaveAction>>()> askLeave;
    };

    PaymentWebViewState(QString tradeNo, Hooks hooks, QObject* parent = nullptr);

    bool isCompleted() const { return _completed; }
    bool isChecking() const { return _checking; }

    // Every address the view reports.
    QCoro::Task<> onUrlChanged(QString address);
    // Back, from the title bar or the system.
    QCoro::Task<> onWillPop();

private:
    QCoro::Task<> finishVerified();

    QString _tradeNo;
    Hooks _hooks;
    bool _completed = false;
    bool _checking = false;
};

} // namespace korvel::commerce
