#pragma once

// The rules of the checkout dialog that waits for a payment made outside the client: "I have paid" asks the
// opener for the order's status (the first press then locks the button for 10 s); "Think again" asks it too and,
// unless the order is paid by now, offers to cancel the order.

#include "async/clock.h"
#include "panel/checkout_runner.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::commerce {

class CheckoutDialogState : public QObject {
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 10;

    struct Hooks {
        std::function<void(const QString& text)> snackBar;
        // Closes the dialog; the dialog widget sets it.
        std::function<void()> close;
        // The give-up question; none when dismissed.
        std::function<QCoro::Task<std::optional<bool>>()> confirmGiveUp;
    };

    // clock is not owned and must outlive the state.
    CheckoutDialogState(panel::CheckoutDialogRequest request, Hooks hooks, Clock& clock, QObject* parent = nullptr);

    const panel::CheckoutDialogRequest& request() const { return _request; }
    bool isChecking() const { return _checking; }
    const std::optional<QString>& statusMessage() const { return _statusMessage; }
    int countdown() const { return _countdown; }
    QString confirmText() const;
    bool isConfirmEnabled() const { return _countdown <= 0 && !_checking; }
    bool isGiveUpEnabled() const { return !_checking; }

    QCoro::Task<> handleConfirmPayment();
    QCoro::Task<> handleCancelPressed();

signals:
    void changed();

private:
    void startCountdownOnce();

    panel::CheckoutDialogRequest _request;
    Hooks _hooks;
    Clock& _clock;
    bool _checking = false;
    std::optional<QString> _statusMessage;
    int _countdown = 0;
    bool _countdownStarted = false;
    std::unique_ptr<TimerHandle> _timer;
};

} // namespace korvel::commerce
