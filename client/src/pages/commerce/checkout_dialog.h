#pragma once

// The checkout dialog that waits for a payment made outside the client: a QR code to scan, or a reminder to finish
// paying in the browser. "I have paid" asks the opener for the order's status (the first press then locks the
// button for 10 s); "Think again" asks it too and, unless the order is paid by now, offers to cancel the order.
// CheckoutDialogState holds the rules; PaymentCheckoutDialog shows them.

#include "navigation/edge_to_edge_dialog.h"
#include "pages/commerce/checkout_dialog_state.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace korvel::app {
class GlobalState;
}
namespace korvel::ui {
class CircularProgress;
}

namespace korvel::commerce {

class DialogHeader;

// The QR code of text as black modules on a white quiet zone of 4 modules, scale pixels a module, in every theme
// (scanners read dark on light); null when the text cannot be encoded.
QImage qrCodeImage(const QString& text, int scale);

class PaymentCheckoutDialog : public navigation::EdgeToEdgeDialog {
    Q_OBJECT

public:
    // The opener's hooks: a message over the window and the give-up question.
    PaymentCheckoutDialog(panel::CheckoutDialogRequest request, CheckoutDialogState::Hooks hooks,
                          Clock& clock = Clock::system(), QWidget* parent = nullptr);

    CheckoutDialogState& state() { return *_state; }
    QPushButton* confirmButton() const { return _confirm; }
    DialogHeader* header() const { return _header; }
    QPushButton* giveUpButton() const { return _giveUp; }
    // The code (as a picture) or the reminder, and the status line's text.
    QLabel* mainLabel() const { return _main; }
    QLabel* statusLabel() const { return _status; }

private:
    void render();

    CheckoutDialogState* _state; // child
    DialogHeader* _header = nullptr;
    QLabel* _main = nullptr;
    QWidget* _statusRow = nullptr;
    ui::CircularProgress* _statusSpinner = nullptr;
    QLabel* _statusIcon = nullptr;
    QLabel* _status = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _giveUp = nullptr;
};

// Shows the dialog over context through the global state (not closed by a tap outside); ends when it closes.
QCoro::Task<> showCheckoutDialog(app::GlobalState& globalState, Clock& clock, QPointer<QWidget> context,
                                 panel::CheckoutDialogRequest request);

} // namespace korvel::commerce
