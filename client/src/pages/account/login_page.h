#pragma once

// LoginPage (route screen::routes::login): binds LoginController to the sign-in form in the desktop or mobile layout, the
// configuration status corner (progress badge, countdown chip, retry button) and the captcha dialog.

#include "pages/screen/screen_context.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSpacerItem;
class QToolButton;

namespace korvel::ui {
class CircularProgress;
}

namespace korvel::account {

class AuthActionButton;
class AuthFormErrorBanner;
class AuthPageFrame;
class AuthTextField;
class LoginController;

class LoginPage : public QWidget {
    Q_OBJECT

public:
    // controller: made for this page; the page takes it.
    LoginPage(LoginController* controller, bool mobile, QWidget* parent = nullptr);
    static LoginPage* create(const screen::ScreenContext& context, QWidget* parent);

    LoginController* controller() const { return _controller; }
    AuthTextField* emailField() const { return _email; }
    AuthTextField* passwordField() const { return _password; }
    AuthActionButton* loginButton() const { return _login; }
    AuthFormErrorBanner* banner() const { return _banner; }
    // The links under the form: to the registration, to the password reset.
    QAbstractButton* registerLink() const { return _registerLink; }
    QAbstractButton* forgotLink() const { return _forgotLink; }
    QWidget* statusCorner() const { return _status; }
    QWidget* countdownChip() const { return _countdownChip; }
    QLabel* countdownText() const { return _countdownText; }
    QToolButton* retryButton() const { return _retry; }
    QLabel* retryIcon() const { return _retryIcon; }
    // The status corner's rings: of the configuration load, of the countdown, in place of the retry icon.
    ui::CircularProgress* busyRing() const { return _busyRing; }
    ui::CircularProgress* countdownRing() const { return _countdownRing; }
    ui::CircularProgress* retryRing() const { return _retryProgress; }
    AuthPageFrame* frame() const { return _frame; }
    void setMobile(bool mobile);
    // The language, theme and customer-service buttons at the top left.
    void setToolbar(QWidget* toolbar);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderCountdown();
    void submit();

    LoginController* _controller; // child
    AuthPageFrame* _frame;
    QWidget* _toolbar = nullptr;
    AuthFormErrorBanner* _banner;
    AuthTextField* _email;
    AuthTextField* _password;
    AuthActionButton* _login;
    QSpacerItem* _beforePassword;
    QSpacerItem* _afterPassword;
    QList<QWidget*> _links; // register and forgot, children
    QAbstractButton* _registerLink = nullptr;
    QAbstractButton* _forgotLink = nullptr;
    QWidget* _status;
    QWidget* _busyBadge;
    QWidget* _countdownChip;
    QLabel* _countdownText;
    QToolButton* _retry;
    QLabel* _retryIcon;
    QWidget* _retryRing;
    ui::CircularProgress* _busyRing;
    ui::CircularProgress* _countdownRing;
    ui::CircularProgress* _retryProgress;
};

} // namespace korvel::account
