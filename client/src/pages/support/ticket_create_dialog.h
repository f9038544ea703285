#pragma once

// The create-ticket form: title, priority and content, checked only when Create is pressed.

#include "pages/support/ticket_list_controller.h"
#include "widgets/dialog.h"

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace korvel::ui {
class TextField;
}

namespace korvel::support {

class TicketCreateDialog : public widgets::CommonDialog {
    Q_OBJECT

public:
    TicketCreateDialog(const TicketDraft& draft, QWidget* parent = nullptr);

    // Shows the form over context's window; the filled form, none when cancelled or dismissed.
    static QCoro::Task<std::optional<TicketDraft>> ask(QWidget* context, TicketDraft draft);

    ui::TextField* titleField() const { return _title; }
    QComboBox* priorityBox() const { return _priority; }
    QPlainTextEdit* contentEdit() const { return _content; }
    QLabel* contentError() const { return _contentError; }
    const TicketDraft& draft() const { return _draft; }

    // Checks the form; when valid, saves the trimmed fields and accepts.
    void submit();

private:
    TicketDraft _draft;
    ui::TextField* _title;    // child
    QComboBox* _priority;     // child
    QPlainTextEdit* _content; // child
    QLabel* _contentError;    // child
};

} // namespace korvel::support
