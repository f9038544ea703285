// The account's own flows in the running client, typed and pressed as a user does: a new account registered from
// the sign-in page lands signed in; a forgotten password reset with the code the service sent (the send button
// counting down) lets the account sign in with the new one; a password changed from the account tab is the one to
// sign in with afterwards, and a wrong current password is refused in the panel's words.

#include "demo_fixture.h"

#include "demo_service/demo_state.h"
#include "navigation/status_manager.h"
#include "pages/account/change_password_page.h"
#include "pages/account/auth_whitelist_email_field.h"
#include "pages/account/email_code_row.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "pages/home/support_card.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace korvel::demo {
namespace {

class AccountFlowsTest : public DemoEndToEndTest {
protected:
    navigation::StatusManager& messages() const { return client->shell()->statusManager(); }

    template <typename Page>
    Page* shown() const
    {
        return shownInTime<Page>(window());
    }

    // On the sign-in page, the link pressed that the page's accessor link hands out.
    void followLoginLink(QAbstractButton* (account::LoginPage::*link)() const)
    {
        ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
            << currentRoute().text().toStdString();
        auto* page = shown<account::LoginPage>();
        ASSERT_NE(page, nullptr);
        // The page has settled once the service's configuration has loaded.
        ASSERT_TRUE(waitUntil([page] { return page->loginButton()->isEnabled(); }, kWaitMs));
        QAbstractButton* pressed = (page->*link)();
        ASSERT_NE(pressed, nullptr);
        ASSERT_TRUE(waitUntil([pressed] { return pressed->isVisible() && pressed->isEnabled(); }, kWaitMs));
        QTest::mouseClick(pressed, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return currentRoute() != screen::routes::login; }, kWaitMs))
            << pressed->text().toStdString();
    }
};

// An address already known is refused on the registration page in the panel's words; a new one with its password
// registers, signs in and lands on the home page, the service holding the account.
TEST_F(AccountFlowsTest, ANewAccountRegisteredFromTheSignInPageLandsSignedIn)
{
    launch();
    ASSERT_NO_FATAL_FAILURE(followLoginLink(&account::LoginPage::registerLink));
    auto* page = shown<account::RegisterPage>();
    ASSERT_NE(page, nullptr);
    QLineEdit* email = page->emailField()->field()->lineEdit();
    QLineEdit* password = page->passwordField()->field()->lineEdit();
    // The demo asks for no e-mail code.
    EXPECT_FALSE(page->codeRow() && page->codeRow()->isVisible());

    retype(email, QString::fromLatin1(kDemoEmail));
    retype(password, QStringLiteral("fresh-pass-1"));
    ASSERT_TRUE(waitUntil([&] { return page->registerButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->banner()->message().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return page->banner()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(page->banner()->message().contains(QStringLiteral("already registered")))
        << page->banner()->message().toStdString();
    EXPECT_EQ(currentRoute(), screen::routes::registration);
    // Nothing typed is lost.
    EXPECT_EQ(email->text(), QString::fromLatin1(kDemoEmail));
    EXPECT_EQ(password->text(), QStringLiteral("fresh-pass-1"));

    const QString fresh = QStringLiteral("new.user@korvel.test");
    retype(email, fresh);
    ASSERT_TRUE(waitUntil([&] { return page->registerButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->registerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
        << currentRoute().text().toStdString();
    EXPECT_EQ(service.state().passwords.value(fresh), QStringLiteral("fresh-pass-1"));
    EXPECT_EQ(service.state().email, fresh);
    ASSERT_NO_FATAL_FAILURE(awaitSubscription());
}

// Forgot password: the code sent (the button counts down and takes no second press), a wrong code refused, the
// right one with a new password accepted; back on the sign-in page the new password signs in and the old one no
// longer does.
TEST_F(AccountFlowsTest, AForgottenPasswordResetWithTheSentCodeSignsInWithTheNewOne)
{
    launch();
    const MessageLog log(messages());
    ASSERT_NO_FATAL_FAILURE(followLoginLink(&account::LoginPage::forgotLink));
    auto* page = shown<account::ResetPasswordPage>();
    ASSERT_NE(page, nullptr);
    const QString address = QString::fromLatin1(kDemoEmail);
    retype(page->emailField()->field()->lineEdit(), address);
    QPushButton* send = page->codeRow()->sendButton();
    ASSERT_TRUE(waitUntil([send] { return send->isVisible() && send->isEnabled(); }, kWaitMs));
    const QString idle = send->text();
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return service.state().emailCodes.contains(address); }, kWaitMs));
    const QString code = service.state().emailCodes.value(address);
    // Counting down from a minute: no second code meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !send->isEnabled() && send->text() != idle; }, kWaitMs));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-6]?[0-9]s$")).match(send->text()).hasMatch())
        << send->text().toStdString();

    QLineEdit* codeField = page->codeRow()->field()->field()->lineEdit();
    QLineEdit* password = page->passwordField()->field()->lineEdit();
    retype(codeField, QStringLiteral("000000"));
    retype(password, QStringLiteral("renewed-pass-2"));
    ASSERT_TRUE(waitUntil([&] { return page->resetButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            return page->banner()->message().contains(QStringLiteral("verification code"))
                   || log.hasSaid(QStringLiteral("Incorrect email verification code"));
        },
        kWaitMs))
        << page->banner()->message().toStdString() << " / " << log.soFar();
    EXPECT_EQ(service.state().passwords.value(address), QString::fromLatin1(kDemoPassword));
    EXPECT_EQ(currentRoute(), screen::routes::resetPassword);

    retype(codeField, code);
    ASSERT_TRUE(waitUntil([&] { return page->resetButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
        << currentRoute().text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().resetPasswordSuccess()); }, kWaitMs)) << log.soFar();
    EXPECT_EQ(service.state().passwords.value(address), QStringLiteral("renewed-pass-2"));

    ASSERT_NO_FATAL_FAILURE(signInTyping(window(), address, QString::fromLatin1(kDemoPassword)));
    auto* login = shown<account::LoginPage>();
    ASSERT_NE(login, nullptr);
    auto* loginBanner = login->findChild<account::AuthFormErrorBanner*>();
    ASSERT_NE(loginBanner, nullptr);
    EXPECT_TRUE(waitUntil(
        [&] { return loginBanner->message().contains(QStringLiteral("Incorrect email or password")); }, kWaitMs))
        << loginBanner->message().toStdString();
    EXPECT_EQ(currentRoute(), screen::routes::login);
    ASSERT_NO_FATAL_FAILURE(signInTyping(window(), address, QStringLiteral("renewed-pass-2")));
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
        << currentRoute().text().toStdString();
}

// Change password from the account tab: a wrong current password is refused in the panel's words and the page
// keeps what was typed; the right one changes it, the client signs out to the sign-in page, and the new password
// signs in.
TEST_F(AccountFlowsTest, APasswordChangedFromTheAccountTabIsTheOneToSignInWith)
{
    signedIn();
    const MessageLog log(messages());
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
    QWidget* row = shownSupportRow(home::SupportEntry::changePassword);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    auto* page = shown<account::ChangePasswordPage>();
    ASSERT_NE(page, nullptr);
    QLineEdit* current = page->currentField()->field()->lineEdit();
    QLineEdit* next = page->newField()->field()->lineEdit();
    QLineEdit* confirm = page->confirmField()->field()->lineEdit();

    retype(current, QStringLiteral("not-my-password"));
    retype(next, QStringLiteral("changed-pass-3"));
    retype(confirm, QStringLiteral("changed-pass-3"));
    ASSERT_TRUE(waitUntil([&] { return page->confirmButton()->isEnabled(); }, kWaitMs));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return log.hasSaid(QStringLiteral("The old password is wrong")); }, kWaitMs))
        << log.soFar();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(current->text(), QStringLiteral("not-my-password"));
    EXPECT_EQ(service.state().passwords.value(QString::fromLatin1(kDemoEmail)), QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitUntil([&] { return page->confirmButton()->isEnabled(); }, kWaitMs));

    retype(current, QString::fromLatin1(kDemoPassword));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::login; }, kWaitMs))
        << currentRoute().text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().changePasswordSuccess()); }, kWaitMs)) << log.soFar();
    EXPECT_EQ(service.state().passwords.value(QString::fromLatin1(kDemoEmail)), QStringLiteral("changed-pass-3"));

    ASSERT_NO_FATAL_FAILURE(signInTyping(window(), QString::fromLatin1(kDemoEmail), QStringLiteral("changed-pass-3")));
    ASSERT_TRUE(waitUntil([this] { return currentRoute() == screen::routes::home; }, kWaitMs))
        << currentRoute().text().toStdString();
}

} // namespace
} // namespace korvel::demo
