#pragma once

// The questions the commerce screens ask: a two-button dialog and the checkout's give-up question.

#include "navigation/edge_to_edge_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace korvel::app {
class GlobalState;
}

namespace korvel::commerce {

// A dialog with the title, the message and two buttons: cancelLabel finishes with false, confirmLabel with true; a
// tap outside with none. Fails without a root window.
QCoro::Task<std::optional<bool>> askQuestion(app::GlobalState& globalState, QWidget* context, QString title,
                                             QString message, QString cancelLabel, QString confirmLabel);

// The warning-coloured question: a header in the warning orange with a warning mark and the title, the message in a
// box with an info mark, cancelLabel (outlined) finishing with false and confirmLabel (filled in the warning colour)
// with true; a tap outside with none. At most 360 wide. Fails without a root window.
QCoro::Task<std::optional<bool>> askWarning(app::GlobalState& globalState, QWidget* context, QString title,
                                            QString message, QString cancelLabel, QString confirmLabel);

class DialogHeader;

// The dialog askWarning shows: it finishes with 0 for cancelLabel and 1 for confirmLabel.
class WarningQuestion : public navigation::EdgeToEdgeDialog {
public:
    using EdgeToEdgeDialog::EdgeToEdgeDialog;
    virtual DialogHeader* header() const = 0;
    virtual QLabel* messageLabel() const = 0;
    virtual QPushButton* cancelButton() const = 0;
    virtual QPushButton* confirmButton() const = 0;
};
WarningQuestion* warningDialog(const QString& title, const QString& message, const QString& cancelLabel,
                               const QString& confirmLabel);

// The give-up question of the checkout dialog, as a warning: "Return" false, "Continue cancel" true, a tap outside none; none
// when the context has gone.
QCoro::Task<std::optional<bool>> askGiveUp(app::GlobalState& globalState, QPointer<QWidget> context);

} // namespace korvel::commerce
