/*
 * Builds the message dialog's widgets top to bottom (title, scrollable message, buttons) and ties
 * each button to the code the dialog finishes with.
 */
#include "app/message_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel::app {
namespace {

constexpr int kMessageWidth = 300;
constexpr int kMessageMaxHeight = 200;

} // namespace

MessageDialog::MessageDialog(const QString& title, const QString& message, bool cancelable, const QString& cancelText,
                             const QString& confirmText, QWidget* parent)
    : TitledDialog(parent), _title(new QLabel(title, this)), _message(new QLabel(message))
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    _title->setObjectName(QStringLiteral("title"));
    layout->addWidget(_title);

    _message->setObjectName(QStringLiteral("message"));
    _message->setWordWrap(true);
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* scroll = new QScrollArea(this);
    // The scroll area takes ownership of the label, which is why the label was created without a
    // parent.
    scroll->setWidget(_message);
    // Lets the label follow the box's width, so long text wraps and scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kMessageWidth);
    scroll->setMaximumHeight(kMessageMaxHeight);
    layout->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(this);
    if (cancelable) {
        _cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
        _cancel->setObjectName(QStringLiteral("cancel"));
        // Uses its own code 2 instead of reject(), whose 0 is also what Escape gives, so a pressed
        // Cancel stays distinguishable from a dismissal.
        connect(_cancel, &QPushButton::clicked, this, [this] { done(kCancelCode); });
    }
    _confirm = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    _confirm->setObjectName(QStringLiteral("confirm"));
    connect(_confirm, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace korvel::app
