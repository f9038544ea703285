// The account screens' widgets over stand-in services: typing, clicking and what the page shows.

#include "pages/account/auth_widgets.h"
#include "pages/account/change_password_page.h"
#include "pages/account/email_code_row.h"
#include "pages/account/login_controller.h"
#include "pages/account/login_page.h"
#include "pages/account/password_controllers.h"
#include "pages/account/reset_password_page.h"

#include "async/clock.h"
#include "async/completion.h"
#include "l10n/app_localizations.h"
#include "panel/panel_error.h"
#include "support/event_wait.h"
#include "ui/progress.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace korvel::account {
namespace {

using l10n::texts;

LoginServices readyServices(QStringList& log, std::optional<QString>& failure)
{
    LoginServices s;
    s.isHostReady = [] { return true; };
    s.hasApiBaseUrl = [] { return true; };
    s.login = [&log, &failure](QString e, QString p, std::optional<QString>) -> QCoro::Task<> {
        log << QStringLiteral("login %1/%2").arg(e, p);
        if (failure) {
            throw panel::MessageError(*failure);
        }
        co_return;
    };
    s.completeLogin = [&log]() -> QCoro::Task<> {
        log << QStringLiteral("complete");
        co_return;
    };
    return s;
}

TEST(LoginPage, TypingAndEnterSignIn)
{
    ManualClock clock;
    QStringList log;
    std::optional<QString> failure;
    LoginPage page(new LoginController(readyServices(log, failure), clock), false);
    page.resize(1000, 700);
    page.show();
    EXPECT_FALSE(page.statusCorner()->isVisible()) << "the host is known: no status corner";
    QTest::keyClicks(page.emailField()->field()->lineEdit(), QStringLiteral("ann@example.com"));
    QTest::keyClicks(page.passwordField()->field()->lineEdit(), QStringLiteral("secret1"));
    QTest::keyClick(page.passwordField()->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return log.contains(QStringLiteral("complete")); }));
    EXPECT_EQ(log.first(), QStringLiteral("login ann@example.com/secret1"));
}

TEST(LoginPage, EmptyFormAndRefusalShowTheirTexts)
{
    ManualClock clock;
    QStringList log;
    std::optional<QString> failure = QStringLiteral("Exception: Incorrect email or password");
    LoginPage page(new LoginController(readyServices(log, failure), clock), true);
    page.resize(420, 720);
    page.show();
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return !page.emailField()->errorText().isEmpty(); }));
    EXPECT_EQ(page.emailField()->errorText(), texts().pleaseInputEmail());
    EXPECT_EQ(page.passwordField()->errorText(), texts().pleaseInputPassword());
    EXPECT_TRUE(log.isEmpty());

    page.emailField()->setText(QStringLiteral("ann@example.com"));
    page.passwordField()->setText(QStringLiteral("wrong1"));
    QTest::mouseClick(page.loginButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return page.banner()->isVisible(); }));
    EXPECT_EQ(page.banner()->message(), QStringLiteral("Incorrect email or password"));
    EXPECT_TRUE(page.loginButton()->isEnabled());
}

TEST(LoginPage, TheCountdownChipIsAsWideAsItsText)
{
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        ManualClock clock;
        LoginServices s;
        s.isHostReady = [] { return false; };
        s.hasApiBaseUrl = [] { return false; };
        s.hasRemoteConfig = [] { return true; };
        s.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return false; };
        LoginPage page(new LoginController(s, clock), width <= 600);
        // The load fails before the page is laid out, as on a start without a network.
        testing::awaitTask(page.controller()->loadConfig(true));
        page.resize(width, 720);
        page.show();
        QCoreApplication::processEvents();
        auto* chip = page.findChild<QWidget*>(QStringLiteral("countdownChip"));
        auto* text = page.findChild<QLabel*>(QStringLiteral("countdownText"));
        ASSERT_TRUE(chip && text && chip->isVisible());
        const int shown = text->fontMetrics().horizontalAdvance(text->text());
        EXPECT_GE(text->width(), shown) << "no letter cut";
        // The ring (20), the gaps and the padding (8 + 6 + 14) and the text: no empty room after it.
        EXPECT_LE(chip->width(), shown + 20 + 8 + 6 + 14 + 4);
        if (width == 1280) {
            EXPECT_EQ(text->text(), page.controller()->countdownText()) << "room enough for all of it";
        }
        EXPECT_LE(chip->mapTo(&page, QPoint(chip->width(), 0)).x(), width);
    }
}

TEST(LoginPage, StatusCornerTurnsRingsOnItsBadgesWhileWaitingAndLoading)
{
    ManualClock clock;
    std::optional<Completer<bool>> held;
    LoginServices s;
    s.isHostReady = [] { return false; };
    s.hasApiBaseUrl = [] { return false; };
    s.hasRemoteConfig = [] { return true; };
    s.checkAvailability = [&held](bool) -> QCoro::Task<bool> {
        if (!held) {
            co_return false;
        }
        const bool available = co_await held->future();
        co_return available;
    };
    LoginPage page(new LoginController(s, clock), false);
    page.resize(900, 640);
    page.show();
    auto ring = [&](const char* name) { return page.findChild<ui::CircularProgress*>(QLatin1String(name)); };
    auto* chip = page.findChild<QWidget*>(QStringLiteral("countdownChip"));
    auto* retry = page.findChild<QToolButton*>(QStringLiteral("configRetry"));
    ASSERT_TRUE(chip && retry && ring("countdownRing") && ring("configRetryRing") && ring("configBusyRing"));
    for (const char* name : {"countdownRing", "configRetryRing", "configBusyRing"}) {
        EXPECT_EQ(ring(name)->color(), ui::Theme::of(&page).onPrimary()) << name << ": seen on a primary badge";
    }

    // A failed load: the countdown chip with its ring and text, the retry button with its icon.
    testing::awaitTask(page.controller()->loadConfig(true));
    EXPECT_TRUE(chip->isVisible());
    EXPECT_TRUE(ring("countdownRing")->isVisible());
    EXPECT_EQ(chip->toolTip(), page.controller()->countdownText());
    EXPECT_TRUE(page.controller()->countdownText().startsWith(
        page.findChild<QLabel*>(QStringLiteral("countdownText"))->text().chopped(1)));
    EXPECT_FALSE(ring("configRetryRing")->isVisible());
    auto* retryIcon = page.findChild<QLabel*>(QStringLiteral("configRetryIcon"));
    ASSERT_TRUE(retryIcon);
    EXPECT_TRUE(retryIcon->isVisible());
    EXPECT_TRUE(retry->isEnabled());

    // The automatic attempt runs: the chip goes and the retry button turns its ring, disabled.
    held.emplace();
    clock.advance(60'000);
    ASSERT_TRUE(page.controller()->configLoading());
    EXPECT_FALSE(chip->isVisible());
    EXPECT_TRUE(ring("configRetryRing")->isVisible());
    EXPECT_FALSE(retryIcon->isVisible());
    EXPECT_FALSE(retry->isEnabled());
    held->complete(true);
}

TEST(LoginPage, PasswordEyeShowsAndHidesTheText)
{
    AuthTextField field(QStringLiteral("Password"), QString(), true);
    EXPECT_EQ(field.field()->lineEdit()->echoMode(), QLineEdit::Password);
    field.setObscured(false);
    EXPECT_EQ(field.field()->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST(ResetPasswordPage, ResetsAndReports)
{
    ManualClock clock;
    QStringList log;
    ResetPasswordServices services;
    services.resetPassword = [&](QString e, QString c, QString p) -> QCoro::Task<> {
        log << QStringLiteral("reset %1/%2/%3").arg(e, c, p);
        co_return;
    };
    services.finished = [&](const QString& message) { log << message; };
    ResetPasswordPage page(new ResetPasswordController(services, clock), false);
    page.resize(1000, 700);
    page.show();
    QTest::keyClicks(page.emailField()->field()->lineEdit(), QStringLiteral("ann@example.com"));
    QTest::keyClicks(page.codeRow()->field()->field()->lineEdit(), QStringLiteral("1234"));
    QTest::keyClicks(page.passwordField()->field()->lineEdit(), QStringLiteral("n"));
    QTest::keyClick(page.passwordField()->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (QStringList{"reset ann@example.com/1234/n", texts().resetPasswordSuccess()}));
}

TEST(ChangePasswordPage, ShowsEachFieldsMessage)
{
    ChangePasswordPage page(new ChangePasswordController(ChangePasswordServices{}));
    page.resize(420, 720);
    page.show();
    page.newField()->setText(QStringLiteral("12345"));
    QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return !page.currentField()->errorText().isEmpty(); }));
    EXPECT_EQ(page.currentField()->errorText(), texts().pleaseInputCurrentPassword());
    EXPECT_EQ(page.newField()->errorText(), texts().passwordLengthCannotBeLessThan6());
    EXPECT_EQ(page.confirmField()->errorText(), texts().confirmNewPassword());
}

} // namespace
} // namespace korvel::account
