#pragma once

// The controllers of the password reset screen (an e-mailed code and a new password; the screen closes on
// success) and the password change screen (current, new and repeated password; on success the local session ends
// and the client starts over at the gate).

#include "async/clock.h"
#include "pages/account/email_code.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::screen {
struct ScreenContext;
}

namespace korvel::account {

struct ResetPasswordServices {
    std::function<QCoro::Task<>(QString email, bool forPasswordReset)> sendEmailVerify;
    std::function<QCoro::Task<>(QString email, QString code, QString password)> resetPassword;
    // The success snack bar, then the screen closes.
    std::function<void(const QString& message)> finished;
    std::function<void(const QString& message)> showSnackBar;

    static ResetPasswordServices fromContext(const screen::ScreenContext& context);
};

class ResetPasswordController : public QObject {
    Q_OBJECT

public:
    ResetPasswordController(ResetPasswordServices services, Clock& clock, QObject* parent = nullptr);

    QString email;
    QString code;
    QString newPassword;

    QString emailError() const { return _emailError; }
    QString codeError() const { return _codeError; }
    QString passwordError() const { return _passwordError; }
    std::optional<QString> bannerError() const { return _bannerError; }
    bool submitting() const { return _submitting; }
    bool codeSending() const { return _codeSending; }
    EmailCountdownController& countdown() { return _countdown; }

    QCoro::Task<> sendCode();
    QCoro::Task<> resetPassword();

signals:
    void changed();

private:
    bool validate();

    ResetPasswordServices _services;
    EmailCountdownController _countdown;
    QString _emailError;
    QString _codeError;
    QString _passwordError;
    std::optional<QString> _bannerError;
    bool _submitting = false;
    bool _codeSending = false;
};

struct ChangePasswordServices {
    // True on success; throws the panel's message otherwise.
    std::function<QCoro::Task<bool>(QString current, QString next)> changePassword;
    std::function<void(const QString& message)> showSnackBar;
    // Forgets the token and the account's cached records; a failure ends the sequence.
    std::function<QCoro::Task<>()> clearLocalPanelSession;
    std::function<void()> resetTicketUnread;
    std::function<QCoro::Task<>()> clearSubscriptionProfile;
    std::function<QCoro::Task<>()> updateTray;
    // "/" with every other route removed.
    std::function<void()> restartAtGate;

    static ChangePasswordServices fromContext(const screen::ScreenContext& context);
};

class ChangePasswordController : public QObject {
    Q_OBJECT

public:
    static constexpr int kMinLength = 6;

    explicit ChangePasswordController(ChangePasswordServices services, QObject* parent = nullptr);

    QString current;
    QString next;
    QString confirm;

    QString currentError() const { return _currentError; }
    QString nextError() const { return _nextError; }
    QString confirmError() const { return _confirmError; }
    bool submitting() const { return _submitting; }

    QCoro::Task<> submit();

signals:
    void changed();

private:
    bool validate();

    ChangePasswordServices _services;
    QString _currentError;
    QString _nextError;
    QString _confirmError;
    bool _submitting = false;
};

} // namespace korvel::account
