#pragma once

// The dialogs the dialog card restyles: a title and an optional message it can reach without knowing the
// dialog's layout, and the standard message dialog built on it.

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvel::app {

// A dialog with a title (drawn as the card's headline) and possibly a message text.
class TitledDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    virtual QLabel* titleLabel() const = 0;
    // The message text, when the dialog has one.
    virtual QLabel* messageLabel() const { return nullptr; }
};

// The standard message dialog: the title, the message as selectable text in a scroll box 300 wide and at most 200
// high, then Cancel (when cancelable; finishes with kCancelCode) and Confirm (finishes with QDialog::Accepted).
class MessageDialog : public TitledDialog {
    Q_OBJECT

public:
    static constexpr int kCancelCode = 2;

    MessageDialog(const QString& title, const QString& message, bool cancelable, const QString& cancelText,
                  const QString& confirmText, QWidget* parent = nullptr);

    QLabel* titleLabel() const override { return _title; }
    QLabel* messageLabel() const override { return _message; }
    // Null when the dialog cannot be cancelled.
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* confirmButton() const { return _confirm; }

private:
    QLabel* _title;                 // child
    QLabel* _message;               // child of the scroll box
    QPushButton* _cancel = nullptr; // child
    QPushButton* _confirm;          // child
};

} // namespace korvel::app
