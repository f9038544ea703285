#pragma once

// RegisterPage (route screen::routes::registration): the registration form over RegisterController, its rows shown as the panel's
// site flags ask (domain picker, invite code, picture captcha, Turnstile, e-mail code).

#include "pages/screen/screen_context.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace korvel::account {

class AuthActionButton;
class AuthFormErrorBanner;
class AuthTextField;
class AuthWhitelistEmailField;
class EmailCodeRow;
class RegisterController;

class RegisterPage : public QWidget {
    Q_OBJECT

public:
    RegisterPage(RegisterController* controller, bool mobile, QWidget* parent = nullptr);
    static RegisterPage* create(const screen::ScreenContext& context, QWidget* parent);

    RegisterController* controller() const { return _controller; }
    AuthWhitelistEmailField* emailField() const { return _email; }
    AuthTextField* passwordField() const { return _password; }
    AuthTextField* inviteField() const { return _invite; }
    AuthTextField* captchaField() const { return _captcha; }
    EmailCodeRow* codeRow() const { return _code; }
    AuthActionButton* registerButton() const { return _register; }
    AuthFormErrorBanner* banner() const { return _banner; }

private:
    void render();
    void applyFlags();

    RegisterController* _controller; // child
    QWidget* _loading;
    QWidget* _form;
    AuthFormErrorBanner* _banner;
    AuthWhitelistEmailField* _email;
    AuthTextField* _password;
    AuthTextField* _invite;
    QWidget* _captchaRow;
    AuthTextField* _captcha;
    QToolButton* _captchaTile;
    QWidget* _turnstileHolder;
    QWidget* _turnstile = nullptr;
    EmailCodeRow* _code;
    AuthActionButton* _register;
    QWidget* _back; // the way back to sign-in
    bool _flagsApplied = false;
};

} // namespace korvel::account
