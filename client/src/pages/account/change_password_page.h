#pragma once

// ChangePasswordPage (route screen::routes::changePassword): the current, new and repeated password over
// ChangePasswordController; on success the client starts over at the gate.

#include "pages/screen/screen_context.h"

#include <QWidget>

namespace korvel::account {

class AuthActionButton;
class AuthTextField;
class ChangePasswordController;

class ChangePasswordPage : public QWidget {
    Q_OBJECT

public:
    explicit ChangePasswordPage(ChangePasswordController* controller, QWidget* parent = nullptr);
    static ChangePasswordPage* create(const screen::ScreenContext& context, QWidget* parent);

    ChangePasswordController* controller() const { return _controller; }
    AuthTextField* currentField() const { return _current; }
    AuthTextField* newField() const { return _next; }
    AuthTextField* confirmField() const { return _confirm; }
    AuthActionButton* confirmButton() const { return _submit; }

private:
    void render();

    ChangePasswordController* _controller; // child
    AuthTextField* _current;
    AuthTextField* _next;
    AuthTextField* _confirm;
    AuthActionButton* _submit;
};

} // namespace korvel::account
