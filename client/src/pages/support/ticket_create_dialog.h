#pragma once

// The create-ticket form: title, priority and content, checked only when Create is pressed.

#include "pages/support/ticket_list_controller.h"
#include "widgets/dialog.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace korvel::ui {
class Button;
class DropdownField;
class TextField;
} // namespace korvel::ui

namespace korvel::support {

class TicketCreateDialog : public widgets::CommonDialog {
    Q_OBJECT

public:
    TicketCreateDialog(const TicketDraft& draft, QWidget* parent = nullptr);

    // Shows the form, through show when given (the window's dialog layer, which owns the dialog; gives the code it
    // finished with), else as a window-modal dialog over context's window. The filled form; none when cancelled or
    // dismissed.
    using ShowDialog = std::function<QCoro::Task<std::optional<int>>(QDialog* dialog)>;
    static QCoro::Task<std::optional<TicketDraft>> ask(QWidget* context, TicketDraft draft, ShowDialog show = {});

    ui::TextField* titleField() const { return _title; }
    ui::DropdownField* priorityBox() const { return _priority; }
    QPlainTextEdit* contentEdit() const { return _content; }
    QLabel* contentError() const { return _contentError; }
    ui::Button* cancelButton() const { return _cancel; }
    ui::Button* createButton() const { return _create; }
    const TicketDraft& draft() const { return _draft; }

    // Checks the form; when valid, saves the trimmed fields and accepts.
    void submit();

private:
    TicketDraft _draft;
    ui::TextField* _title;        // child
    ui::DropdownField* _priority; // child
    QPlainTextEdit* _content;     // child
    QLabel* _contentError;        // child
    ui::Button* _cancel;          // child of the actions
    ui::Button* _create;          // child of the actions
};

} // namespace korvel::support
