#include "app/dialog_service.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPushButton>

namespace korvel::app {
namespace {

constexpr int kMessageWidth = 300;
constexpr int kMessageMaxHeight = 200;

} // namespace

QDialog* makeMessageDialog(const QString& title, const QString& message, bool cancelable, const QString& cancelText,
                           const QString& confirmText)
{
    auto* dialog = new QDialog;
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);

    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedWidth(kMessageWidth);
    scroll->setMaximumHeight(kMessageMaxHeight);
    layout->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(dialog);
    if (cancelable) {
        QPushButton* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(kCancelCode); });
    }
    QPushButton* confirm = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog;
}

} // namespace korvel::app
