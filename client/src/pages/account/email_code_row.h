#pragma once

// The e-mail code input with its send button: "Send", or the seconds left while the countdown runs.

#include <QPushButton>
#include <QWidget>

namespace korvel::account {

class AuthTextField;
class EmailCountdownController;

class EmailCodeRow : public QWidget {
    Q_OBJECT

public:
    EmailCodeRow(const QString& label, EmailCountdownController& countdown, QWidget* parent = nullptr);
    AuthTextField* field() const { return _field; }
    QPushButton* sendButton() const { return _send; }
    void setSending(bool sending);

signals:
    void sendRequested();

private:
    void render();

    EmailCountdownController& _countdown;
    AuthTextField* _field;
    QPushButton* _send;
    bool _sending = false;
};

} // namespace korvel::account
