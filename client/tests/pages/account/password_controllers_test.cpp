/*
 * Covers the controllers behind the password pages: the resend countdown, the sending of an email
 * code, the reset of a forgotten password and the change of a known one. Services and callbacks
 * are lambdas that append to a local list, so most tests compare the exact order of events. The
 * countdown links the parts: a code that was sent starts it, and while it runs a further request
 * is ignored. Failures are thrown from the scripted services and are expected back as banner or
 * snack bar text.
 */
#include "pages/account/email_code.h"
#include "pages/account/password_controllers.h"

#include "async/clock.h"
#include "base/errors.h"
#include "l10n/app_localizations.h"
#include "panel/panel_error.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace korvel::account {
namespace {

using l10n::texts;

TEST(EmailCountdown, CountsSixtyTicksThenReturnsToSend)
{
    ManualClock clock;
    EmailCountdownController countdown(clock);
    EXPECT_EQ(countdown.buttonText(), texts().send());
    countdown.start();
    EXPECT_EQ(countdown.buttonText(), QStringLiteral("60s"));
    // 59 ticks leave 60 - 59 = 1 second. The countdown is still active there and ends with the
    // next tick.
    clock.advance(59'000);
    EXPECT_EQ(countdown.buttonText(), QStringLiteral("1s"));
    EXPECT_TRUE(countdown.isActive());
    clock.advance(1'000);
    EXPECT_FALSE(countdown.isActive());
    EXPECT_EQ(countdown.buttonText(), texts().send());
    // The countdown removes its own timer at the end and does not go on ticking at zero.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(EmailCountdown, DestroyingItStopsTheTimer)
{
    ManualClock clock;
    auto countdown = std::make_unique<EmailCountdownController>(clock);
    countdown->start();
    // A page may close while the seconds still run, so the destructor has to take the timer with
    // it.
    countdown.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(EmailCode, SendingReportsAndLocksOnlyAfterSuccess)
{
    ManualClock clock;
    EmailCountdownController countdown(clock);
    QObject owner;
    QStringList events;
    EmailCodeCallbacks callbacks;
    // The dash stands for an unset error, which is how a new request clears the message of the one
    // before.
    callbacks.onError = [&](const std::optional<QString>& e) { events << QStringLiteral("error:") + e.value_or("-"); };
    callbacks.onSending = [&](bool s) { events << QStringLiteral("sending:%1").arg(s); };
    callbacks.onSent = [&](const QString& t) { events << QStringLiteral("sent:") + t; };
    // Captured by reference, so one send function serves both the refused and the accepted
    // request.
    bool fail = true;
    auto send = [&](QString email, bool reset) -> QCoro::Task<> {
        events << QStringLiteral("request %1 %2").arg(email).arg(reset);
        if (fail) {
            throw panel::MessageError(QStringLiteral("too often"));
        }
        co_return;
    };

    // An empty address reports an error and stops there: no sending state, no request.
    testing::awaitTask(sendAuthEmailVerificationCode(&owner, &countdown, QString(), callbacks, send));
    EXPECT_EQ(events, QStringList{QStringLiteral("error:") + texts().pleaseInputEmail()});

    events.clear();
    testing::awaitTask(
        sendAuthEmailVerificationCode(&owner, &countdown, QStringLiteral(" a "), callbacks, send, std::nullopt, true));
    // The address goes out with its blanks, hence the double space in "request  a  1". After the
    // refusal the sending state is still taken back, and the countdown stays off, so the user can
    // try again at once.
    EXPECT_EQ(events, (QStringList{"sending:1", "error:-", "request  a  1", "error:too often", "sending:0"}));
    EXPECT_FALSE(countdown.isActive());

    events.clear();
    fail = false;
    testing::awaitTask(sendAuthEmailVerificationCode(&owner, &countdown, QStringLiteral("a@b.c"), callbacks, send));
    EXPECT_EQ(events, (QStringList{"sending:1", "error:-", "request a@b.c 0",
                                   QStringLiteral("sent:") + texts().emailCodeSendSuccess(), "sending:0"}));
    // The lock follows from the success alone; the refused request above left the countdown
    // inactive.
    EXPECT_TRUE(countdown.isActive());

    events.clear();
    testing::awaitTask(sendAuthEmailVerificationCode(&owner, &countdown, QStringLiteral("a@b.c"), callbacks, send));
    EXPECT_TRUE(events.isEmpty()) << "no request while counting";
}

// The owner object decides whether the callbacks may still be called. Once it is gone, neither the
// success nor the end of sending is reported, and the countdown does not start.
TEST(EmailCode, APageClosedDuringTheRequestHearsNothing)
{
    ManualClock clock;
    EmailCountdownController countdown(clock);
    auto owner = std::make_unique<QObject>();
    QStringList events;
    EmailCodeCallbacks callbacks;
    callbacks.onSending = [&](bool s) { events << QStringLiteral("sending:%1").arg(s); };
    callbacks.onSent = [&](const QString&) { events << QStringLiteral("sent"); };
    auto send = [&](QString, bool) -> QCoro::Task<> {
        // Destroys the owner in the middle of the request, at the point where a user could close
        // the page.
        owner.reset();
        co_return;
    };
    testing::awaitTask(
        sendAuthEmailVerificationCode(owner.get(), &countdown, QStringLiteral("a@b.c"), callbacks, send));
    EXPECT_EQ(events, QStringList{"sending:1"});
    EXPECT_FALSE(countdown.isActive());
}

TEST(ResetPasswordController, ChecksOnlyEmptinessAndClosesOnSuccess)
{
    ManualClock clock;
    QStringList log;
    // Unset means that the panel accepts the reset; otherwise it holds the text of the refusal.
    std::optional<QString> failure;
    ResetPasswordServices services;
    services.resetPassword = [&](QString e, QString c, QString p) -> QCoro::Task<> {
        log << QStringLiteral("reset %1/%2/%3").arg(e, c, p);
        if (failure) {
            throw panel::MessageError(*failure);
        }
        co_return;
    };
    services.finished = [&](const QString& message) { log << QStringLiteral("finished ") + message; };
    ResetPasswordController controller(services, clock);
    testing::awaitTask(controller.resetPassword());
    EXPECT_EQ(controller.emailError(), texts().pleaseInputEmail());
    EXPECT_EQ(controller.codeError(), texts().pleaseInputEmailCode());
    EXPECT_EQ(controller.passwordError(), texts().pleaseInputNewPassword());
    EXPECT_TRUE(log.isEmpty());

    // Neither the form of the address nor the length of the password is checked here, so these
    // values must reach the service unchanged.
    controller.email = QStringLiteral("no-at-sign");
    controller.code = QStringLiteral("1234");
    controller.newPassword = QStringLiteral("x");
    failure = QStringLiteral("Exception: Invalid code");
    testing::awaitTask(controller.resetPassword());
    EXPECT_EQ(controller.bannerError(), QStringLiteral("Invalid code"));
    EXPECT_FALSE(controller.submitting());

    failure.reset();
    testing::awaitTask(controller.resetPassword());
    // The request is logged before it can fail, so the refused attempt accounts for the first of
    // the two equal entries.
    EXPECT_EQ(log, (QStringList{"reset no-at-sign/1234/x", "reset no-at-sign/1234/x",
                                QStringLiteral("finished ") + texts().resetPasswordSuccess()}));
    // The message of the refused attempt must not outlive the successful one.
    EXPECT_FALSE(controller.bannerError());
}

TEST(ResetPasswordController, BlankAddressIsSentAsTyped)
{
    ManualClock clock;
    QStringList log;
    ResetPasswordServices services;
    services.sendEmailVerify = [&](QString e, bool reset) -> QCoro::Task<> {
        log << QStringLiteral("[%1] %2").arg(e).arg(reset);
        co_return;
    };
    ResetPasswordController controller(services, clock);
    testing::awaitTask(controller.sendCode());
    EXPECT_EQ(controller.bannerError(), texts().pleaseInputEmail());
    // Two blanks are not empty, so they pass the check and are sent untrimmed, in contrast to the
    // empty address before.
    controller.email = QStringLiteral("  ");
    testing::awaitTask(controller.sendCode());
    // The trailing 1 is the reset flag, which sendCode sets for this page.
    EXPECT_EQ(log, QStringList{"[  ] 1"});
    EXPECT_TRUE(controller.countdown().isActive());
}

// Each row lists the three inputs and the error expected at each field, where an empty string
// means no error. A new password of five characters is too short and one of six is enough. The
// repeated password is compared as typed, so "123456 " does not match "123456".
TEST(ChangePasswordController, Validators)
{
    ChangePasswordController controller(ChangePasswordServices{});
    struct Case {
        const char* name;
        QString current, next, confirm;
        QString currentError, nextError, confirmError;
    };
    const Case cases[] = {
        {"all empty",
         {},
         {},
         {},
         texts().pleaseInputCurrentPassword(),
         texts().pleaseInputNewPassword(),
         texts().confirmNewPassword()},
        {"five characters", "old", "12345", "12345", {}, texts().passwordLengthCannotBeLessThan6(), {}},
        {"a trailing blank differs", "old", "123456", "123456 ", {}, {}, texts().inputNewPasswordAgainError()},
        {"six characters pass", "old", "123456", "123456", {}, {}, {}},
    };
    // One controller serves all rows, so each submit must also clear the errors left by the row
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.current = c.current;
        controller.next = c.next;
        controller.confirm = c.confirm;
        testing::awaitTask(controller.submit());
        EXPECT_EQ(controller.currentError(), c.currentError);
        EXPECT_EQ(controller.nextError(), c.nextError);
        EXPECT_EQ(controller.confirmError(), c.confirmError);
    }
}

// After an accepted change the local session is taken down in a fixed order, with the success
// message first and the restart at the gate last, once the session, ticket count, profile and tray
// have been dealt with. A refused change shows its message and leaves all of that alone.
TEST(ChangePasswordController, SuccessEndsTheSessionAndRestartsAtTheGate)
{
    QStringList log;
    // Captured by reference, so it can be switched between the two submits on the same controller.
    bool refuse = false;
    ChangePasswordServices services;
    services.changePassword = [&](QString a, QString b) -> QCoro::Task<bool> {
        log << QStringLiteral("change %1>%2").arg(a, b);
        if (refuse) {
            throw panel::MessageError(texts().changePasswordFailed());
        }
        co_return true;
    };
    services.showSnackBar = [&](const QString& t) { log << QStringLiteral("snack ") + t; };
    services.clearLocalPanelSession = [&]() -> QCoro::Task<> {
        log << QStringLiteral("clear session");
        co_return;
    };
    services.resetTicketUnread = [&] { log << QStringLiteral("tickets"); };
    services.clearSubscriptionProfile = [&]() -> QCoro::Task<> {
        log << QStringLiteral("clear profile");
        co_return;
    };
    services.updateTray = [&]() -> QCoro::Task<> {
        log << QStringLiteral("tray");
        co_return;
    };
    services.restartAtGate = [&] { log << QStringLiteral("gate"); };
    ChangePasswordController controller(services);
    controller.current = QStringLiteral("same1!");
    // Equal to the current password on purpose: the controller does not object and passes both on.
    controller.next = QStringLiteral("same1!");
    controller.confirm = QStringLiteral("same1!");
    testing::awaitTask(controller.submit());
    EXPECT_EQ(log, (QStringList{"change same1!>same1!", QStringLiteral("snack ") + texts().changePasswordSuccess(),
                                "clear session", "tickets", "clear profile", "tray", "gate"}));

    log.clear();
    refuse = true;
    testing::awaitTask(controller.submit());
    // The log ends after the message, so a refusal does not sign the user out.
    EXPECT_EQ(log, (QStringList{"change same1!>same1!", QStringLiteral("snack ") + texts().changePasswordFailed()}));
    EXPECT_FALSE(controller.submitting());
}

} // namespace
} // namespace korvel::account
