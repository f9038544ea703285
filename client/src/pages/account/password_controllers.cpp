/*
 * Runs the password reset and password change forms between their input fields and the panel. Each
 * controller validates its public fields, sets a submitting flag that turns away a second call,
 * awaits a service function and reports through the changed signal. The services are plain
 * function objects: fromContext fills in the panel calls, the rest is set by whoever builds the
 * controller, and most are tested before use. Because a controller can be destroyed while a call
 * is pending, every coroutine holds a QPointer to it, checked before members are touched again.
 */
#include "pages/account/password_controllers.h"

#include "app/application.h"
#include "l10n/app_localizations.h"
#include "pages/account/panel_error_text.h"
#include "pages/screen/screen_context.h"
#include "panel/api_service.h"

#include <QPointer>

namespace korvel::account {
namespace {

using l10n::texts;

// A free coroutine keeps its by-value arguments in its own frame until it ends. A lambda that was
// itself a coroutine would read its captures from the lambda object, which may be gone after a
// suspension. The api pointer is not owned and must outlive the task.
QCoro::Task<> resetThrough(panel::ApiService* api, QString email, QString code, QString password)
{
    co_await api->resetPassword(std::move(email), std::move(code), std::move(password));
}

QCoro::Task<> sendThrough(panel::ApiService* api, QString email, bool forPasswordReset)
{
    co_await api->sendEmailVerify(std::move(email), forPasswordReset);
}

} // namespace

ResetPasswordServices ResetPasswordServices::fromContext(const screen::ScreenContext& context)
{
    ResetPasswordServices services;
    // Without an application the functions stay empty.
    if (context.application) {
        panel::ApiService* api = &context.application->api();
        services.sendEmailVerify = [api](QString email, bool reset) {
            return sendThrough(api, std::move(email), reset);
        };
        services.resetPassword = [api](QString email, QString code, QString password) {
            return resetThrough(api, std::move(email), std::move(code), std::move(password));
        };
    }
    return services;
}

ResetPasswordController::ResetPasswordController(ResetPasswordServices services, Clock& clock, QObject* parent)
    : QObject(parent), _services(std::move(services)), _countdown(clock)
{
    // The countdown's start and end are passed on as changed, so a view needs to listen to one
    // signal only.
    connect(&_countdown, &EmailCountdownController::activeChanged, this, &ResetPasswordController::changed);
}

QCoro::Task<> ResetPasswordController::sendCode()
{
    // The callbacks can run after the controller is gone, so they capture the guarded pointer and
    // not this.
    const QPointer self(this);
    EmailCodeCallbacks callbacks;
    callbacks.onError = [self](const std::optional<QString>& error) {
        if (self) {
            self->_bannerError = error;
            emit self->changed();
        }
    };
    callbacks.onSending = [self](bool sending) {
        if (self) {
            self->_codeSending = sending;
            emit self->changed();
        }
    };
    callbacks.onSent = _services.showSnackBar;
    // The address as typed: blanks are the user's to send.
    co_await sendAuthEmailVerificationCode(QPointer<QObject>(this), &_countdown, email, callbacks,
                                           _services.sendEmailVerify, std::nullopt, true);
}

bool ResetPasswordController::validate()
{
    _emailError = email.isEmpty() ? texts().pleaseInputEmail() : QString();
    _codeError = code.isEmpty() ? texts().pleaseInputEmailCode() : QString();
    _passwordError = newPassword.isEmpty() ? texts().pleaseInputNewPassword() : QString();
    // Emitted on success too, so that messages from an earlier attempt disappear from the view.
    emit changed();
    return _emailError.isEmpty() && _codeError.isEmpty() && _passwordError.isEmpty();
}

QCoro::Task<> ResetPasswordController::resetPassword()
{
    const QPointer self(this);
    // The flag is tested first, so a repeated call during a request leaves the shown errors alone.
    if (_submitting || !validate()) {
        co_return;
    }
    _submitting = true;
    _bannerError.reset();
    emit changed();
    std::exception_ptr failure;
    // The copy lives in the coroutine frame, so the function being awaited survives the
    // controller's destruction.
    const ResetPasswordServices services = _services;
    try {
        if (services.resetPassword) {
            co_await services.resetPassword(email, code, newPassword);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        _bannerError = formatPanelError(failure);
    }
    _submitting = false;
    emit changed();
    // Comes last because finished closes the screen and may destroy the controller; from here on
    // only the local copy is used.
    if (!failure && services.finished) {
        services.finished(texts().resetPasswordSuccess());
    }
}

ChangePasswordServices ChangePasswordServices::fromContext(const screen::ScreenContext& context)
{
    ChangePasswordServices services;
    if (context.application) {
        panel::ApiService* api = &context.application->api();
        services.changePassword = [api](QString current, QString next) {
            return api->changePassword(std::move(current), std::move(next));
        };
    }
    return services;
}

ChangePasswordController::ChangePasswordController(ChangePasswordServices services, QObject* parent)
    : QObject(parent), _services(std::move(services))
{
}

bool ChangePasswordController::validate()
{
    _currentError = current.isEmpty() ? texts().pleaseInputCurrentPassword() : QString();
    if (next.isEmpty()) {
        _nextError = texts().pleaseInputNewPassword();
    } else if (next.size() < kMinLength) {
        // The length counts UTF-16 units: "abcde" has 5 and is refused, "abcdef" has 6 and passes.
        _nextError = texts().passwordLengthCannotBeLessThan6();
    } else {
        _nextError.clear();
    }
    if (confirm.isEmpty()) {
        // Checked apart from the length, so both fields can show an error at once: "abc" repeated
        // as "abd" is too short and also does not match.
        _confirmError = texts().confirmNewPassword();
    } else if (confirm != next) {
        _confirmError = texts().inputNewPasswordAgainError();
    } else {
        _confirmError.clear();
    }
    emit changed();
    return _currentError.isEmpty() && _nextError.isEmpty() && _confirmError.isEmpty();
}

QCoro::Task<> ChangePasswordController::submit()
{
    const QPointer self(this);
    if (_submitting || !validate()) {
        co_return;
    }
    _submitting = true;
    emit changed();
    const ChangePasswordServices services = _services;
    std::exception_ptr failure;
    try {
        bool changed = false;
        if (services.changePassword) {
            changed = co_await services.changePassword(current, next);
        }
        // The steps run in this order, and a throw from one of them skips the rest, the restart
        // included, and ends in the catch below. The panel has already accepted the new password
        // by then, so the failure shown concerns the local clean-up.
        if (changed && self) {
            if (services.showSnackBar) {
                services.showSnackBar(texts().changePasswordSuccess());
            }
            if (services.clearLocalPanelSession) {
                co_await services.clearLocalPanelSession();
            }
            if (services.resetTicketUnread) {
                services.resetTicketUnread();
            }
            if (services.clearSubscriptionProfile) {
                co_await services.clearSubscriptionProfile();
            }
            if (services.updateTray) {
                co_await services.updateTray();
            }
            // The clean-up above needs only the local copy and goes on if the screen closes
            // meanwhile; the restart happens only while the controller still exists.
            if (self && services.restartAtGate) {
                services.restartAtGate();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Also covers restartAtGate, which removes the other routes and may take this controller with
    // them.
    if (!self) {
        co_return;
    }
    if (failure && services.showSnackBar) {
        services.showSnackBar(formatPanelError(failure));
    }
    _submitting = false;
    emit changed();
}

} // namespace korvel::account
