#pragma once

// The e-mail verification code the registration and password reset screens share: the request, and the 60 s
// lock of the send button that follows a successful one.

#include "async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvel::account {

// Counts 60 s down after a code was sent. Owned by the screen that makes it; destroying it stops the timer.
class EmailCountdownController : public QObject {
    Q_OBJECT

public:
    static constexpr int kSeconds = 60;
    static constexpr qint64 kTickMs = 1'000;

    explicit EmailCountdownController(Clock& clock, QObject* parent = nullptr);
    ~EmailCountdownController() override;

    // Restarts at 60 when counting.
    void start();
    bool isActive() const { return _active; }
    int remaining() const { return _remaining; }
    // The send button's text: the remaining seconds followed by "s" while counting, else "Send".
    QString buttonText() const;

signals:
    void activeChanged(bool active);
    void remainingChanged(int seconds);

private:
    void tick();

    Clock& _clock;
    int _remaining = 0;
    bool _active = false;
    std::unique_ptr<TimerHandle> _timer;
};

struct EmailCodeCallbacks {
    // The error to show; none clears it.
    std::function<void(const std::optional<QString>&)> onError;
    std::function<void(bool)> onSending;
    // The success snack bar.
    std::function<void(const QString&)> onSent;
};

// Asks the panel to e-mail a code (a password-reset code when forPasswordReset). Never fails. owner is the page:
// once it is gone nothing is reported and no countdown starts.
QCoro::Task<> sendAuthEmailVerificationCode(QPointer<QObject> owner, EmailCountdownController* countdown, QString email,
                                            EmailCodeCallbacks callbacks,
                                            std::function<QCoro::Task<>(QString email, bool forPasswordReset)> send,
                                            std::optional<QString> emptyEmailMessage = std::nullopt,
                                            bool forPasswordReset = false);

} // namespace korvel::account
