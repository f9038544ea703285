#pragma once

// The "My tickets" page: binds TicketListController to a plain page frame with the cards, the Create ticket
// button, the close confirmation, the create form and the ticket's detail view.

#include "pages/support/support_env.h"
#include "pages/support/ticket_list_controller.h"

#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace korvel::widgets {
class CommonScaffold;
}
namespace korvel::ui {
class Button;
}

namespace korvel::support {

class TicketListPage : public QWidget, private TicketListHost {
    Q_OBJECT

public:
    // Starts the first load.
    explicit TicketListPage(SupportEnv env, QWidget* parent = nullptr);
    ~TicketListPage() override;

    TicketListController& controller() const { return *_controller; }
    // The card of a ticket, null when not shown.
    QWidget* cardOf(qint64 ticketId) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void showSnackBar(const QString& text, bool error) override;
    QCoro::Task<bool> confirmCloseTicket() override;
    QCoro::Task<std::optional<TicketDraft>> askNewTicket(TicketDraft draft) override;
    QCoro::Task<> showTicket(qint64 ticketId) override;

    void render();
    QWidget* buildCard(const Ticket& ticket);

    SupportEnv _env;
    TicketListController* _controller;  // child
    widgets::CommonScaffold* _scaffold; // child
    QWidget* _content;                  // child of the scaffold
    QVBoxLayout* _contentLayout;
    QWidget* _shown = nullptr; // child of the content: the current body
    ui::Button* _createButton; // child of the scaffold
};

} // namespace korvel::support
