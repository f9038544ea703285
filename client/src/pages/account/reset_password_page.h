#pragma once

// ResetPasswordPage (route screen::routes::resetPassword): the e-mail, the code with its send button and a new password over
// ResetPasswordController; closes itself after a successful reset.

#include "pages/screen/screen_context.h"

#include <QWidget>

namespace korvel::account {

class AuthActionButton;
class AuthFormErrorBanner;
class AuthTextField;
class ResetPasswordController;
class EmailCodeRow;

class ResetPasswordPage : public QWidget {
    Q_OBJECT

public:
    ResetPasswordPage(ResetPasswordController* controller, bool mobile, QWidget* parent = nullptr);
    static ResetPasswordPage* create(const screen::ScreenContext& context, QWidget* parent);

    ResetPasswordController* controller() const { return _controller; }
    AuthTextField* emailField() const { return _email; }
    AuthTextField* passwordField() const { return _password; }
    EmailCodeRow* codeRow() const { return _code; }
    AuthActionButton* resetButton() const { return _reset; }
    AuthFormErrorBanner* banner() const { return _banner; }

private:
    void render();

    ResetPasswordController* _controller; // child
    AuthFormErrorBanner* _banner;
    AuthTextField* _email;
    EmailCodeRow* _code;
    AuthTextField* _password;
    AuthActionButton* _reset;
};

} // namespace korvel::account
