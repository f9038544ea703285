/*
 * Requests an e-mail verification code through a caller-supplied coroutine and, when that
 * succeeds, starts a countdown that locks the send button. The countdown updates its fields before
 * it emits, so a slot that reads the getters sees the new values. The request holds guarded
 * pointers to page and countdown, as either may be destroyed while it waits.
 */
#include "pages/account/email_code.h"

#include "l10n/app_localizations.h"
#include "pages/account/panel_error_text.h"

namespace korvel::account {

EmailCountdownController::EmailCountdownController(Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

EmailCountdownController::~EmailCountdownController() = default;

void EmailCountdownController::start()
{
    // Drops a timer left from an earlier start before the slots run, so a restart has one ticking
    // timer.
    _timer.reset();
    _remaining = kSeconds;
    _active = true;
    emit remainingChanged(_remaining);
    emit activeChanged(true);
    const QPointer self(this);
    _timer = _clock.every(kTickMs, [self] {
        if (self) {
            self->tick();
        }
    });
}

void EmailCountdownController::tick()
{
    const int next = _remaining - 1;
    // From 2 a tick emits 1; the next one computes 0, stops the timer and unlocks the button.
    if (next <= 0) {
        _remaining = 0;
        _active = false;
        _timer.reset();
        emit remainingChanged(0);
        emit activeChanged(false);
        return;
    }
    _remaining = next;
    emit remainingChanged(_remaining);
}

QString EmailCountdownController::buttonText() const
{
    return _active ? QStringLiteral("%1s").arg(_remaining) : l10n::currentAppLocalizations().send();
}

QCoro::Task<> sendAuthEmailVerificationCode(QPointer<QObject> owner, EmailCountdownController* countdown, QString email,
                                            EmailCodeCallbacks callbacks,
                                            std::function<QCoro::Task<>(QString email, bool forPasswordReset)> send,
                                            std::optional<QString> emptyEmailMessage, bool forPasswordReset)
{
    const QPointer<EmailCountdownController> counter(countdown);
    if (counter && counter->isActive()) {
        co_return;
    }
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    if (email.isEmpty()) {
        if (callbacks.onError) {
            callbacks.onError(emptyEmailMessage.value_or(texts.pleaseInputEmail()));
        }
        co_return;
    }
    if (callbacks.onSending) {
        callbacks.onSending(true);
    }
    if (callbacks.onError) {
        callbacks.onError(std::nullopt);
    }
    std::exception_ptr failure;
    try {
        co_await send(email, forPasswordReset);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both outcomes stop here once the page is gone, so callbacks that may refer to it are not
    // called.
    if (!owner) {
        co_return;
    }
    if (failure) {
        if (callbacks.onError) {
            callbacks.onError(formatPanelError(failure));
        }
    } else {
        // Must come before onSending(false): the countdown then already disables the button, which
        // would otherwise be enabled for a moment.
        if (counter) {
            counter->start();
        }
        if (callbacks.onSent) {
            callbacks.onSent(l10n::currentAppLocalizations().emailCodeSendSuccess());
        }
    }
    if (callbacks.onSending) {
        callbacks.onSending(false);
    }
}

} // namespace korvel::account
