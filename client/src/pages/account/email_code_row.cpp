/*
 * Places the code field beside its send button and derives the button's text and enabled state
 * from the countdown and the sending flag. Changes to either end in render(), which recomputes
 * both properties, so their order does not matter. A click is passed on as sendRequested; nothing
 * here sends the code.
 */
#include "pages/account/email_code_row.h"

#include "l10n/app_localizations.h"
#include "pages/account/auth_widgets.h"
#include "pages/account/email_code.h"
#include "ui/button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace korvel::account {

EmailCodeRow::EmailCodeRow(const QString& label, EmailCountdownController& countdown, QWidget* parent)
    : QWidget(parent),
      _countdown(countdown),
      _field(new AuthTextField(label, l10n::currentAppLocalizations().pleaseInputEmailCode(), false, this)),
      _send(new ui::Button(ui::ButtonKind::outlined, QString(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(_field, 1);
    _send->setObjectName(QStringLiteral("sendCode"));
    _send->setMinimumSize(72, 46);
    // Level with the field's box (under its label), whether or not an error line shows below it.
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->addSpacing(25);
    buttonColumn->addWidget(_send);
    buttonColumn->addStretch(1);
    row->addLayout(buttonColumn);
    connect(_send, &QPushButton::clicked, this, &EmailCodeRow::sendRequested);
    // The countdown is held by reference and must outlive the row. render() takes no argument and
    // reads the current state instead of the signal's value.
    connect(&_countdown, &EmailCountdownController::activeChanged, this, &EmailCodeRow::render);
    connect(&_countdown, &EmailCountdownController::remainingChanged, this, &EmailCodeRow::render);
    // Gives the button its first text and picks up a countdown already running.
    render();
}

void EmailCodeRow::setSending(bool sending)
{
    _sending = sending;
    render();
}

void EmailCodeRow::render()
{
    _send->setText(_countdown.buttonText());
    _send->setEnabled(!_countdown.isActive() && !_sending);
}

} // namespace korvel::account
