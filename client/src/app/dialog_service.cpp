#include "app/dialog_service.h"

#include "base/errors.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <QCoroSignal>

namespace korvel::app {
namespace {

constexpr int kMessageWidth = 300;
constexpr int kMessageMaxHeight = 200;

// Keeps Escape and the window's close button from ending a dialog that must be answered.
class Undismissible : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QCoro::Task<int> finishedCode(QDialog* dialog)
{
    const int code = co_await qCoro(dialog, &QDialog::finished);
    co_return code;
}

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

QtDialogService::QtDialogService(QWidget* root) : _root(root) {}

void QtDialogService::showNotifier(const QString& text, const std::optional<MessageActionState>& action)
{
    auto* window = qobject_cast<QMainWindow*>(_root.data());
    if (!window) {
        return;
    }
    QStatusBar* bar = window->statusBar();
    bar->showMessage(text, kMessageMs);
    if (!action) {
        return;
    }
    auto* button = new QPushButton(action->actionText, bar);
    bar->addPermanentWidget(button);
    QObject::connect(button, &QPushButton::clicked, bar, [bar, button, run = action->action] {
        bar->clearMessage();
        button->deleteLater();
        if (run) {
            run();
        }
    });
    QTimer::singleShot(kMessageMs, button, &QObject::deleteLater);
}

QCoro::Task<std::optional<int>> QtDialogService::showCommonDialog(QDialog* dialog, QWidget* context, bool dismissible,
                                                                  bool filter)
{
    Q_UNUSED(filter) // the plain rendition draws no backdrop
    QWidget* over = context ? context : _root.data();
    if (!over) {
        delete dialog;
        throw StateError(QStringLiteral("No window to show a dialog over"));
    }
    dialog->setParent(over, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    if (!dismissible) {
        dialog->installEventFilter(new Undismissible(dialog));
    }
    QPointer<QDialog> guard(dialog);
    QCoro::Task<int> finished = finishedCode(dialog);
    dialog->open();
    const int code = co_await finished;
    if (guard) {
        guard->deleteLater();
    }
    co_return code == QDialog::Rejected ? std::nullopt : std::optional<int>(code);
}

} // namespace korvel::app
