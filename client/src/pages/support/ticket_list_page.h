#pragma once

// The "My tickets" page: binds TicketListController to a plain page frame with the cards, the Create ticket
// button, the close confirmation, the create form and the ticket's detail view.

#include "pages/support/support_env.h"
#include "pages/support/ticket_list_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvel::widgets {
class CommonScaffold;
class LoadStateView;
} // namespace korvel::widgets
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
    // What a ticket's card shows: its priority strip and date, and as the ticket stands its unread dot, status chip,
    // Close button and last message; all null when the card is not shown.
    struct CardParts {
        QWidget* card = nullptr;
        QWidget* header = nullptr;
        QLabel* created = nullptr;
        QWidget* unreadDot = nullptr;
        QLabel* statusChip = nullptr;
        QPushButton* closeButton = nullptr;
        QLabel* lastMessage = nullptr;
    };
    CardParts partsOf(qint64 ticketId) const;
    widgets::LoadStateView* body() const { return _body; }
    ui::Button* createButton() const { return _createButton; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showSnackBar(const QString& text, bool error) override;
    QCoro::Task<bool> confirmCloseTicket() override;
    QCoro::Task<std::optional<TicketDraft>> askNewTicket(TicketDraft draft) override;
    QCoro::Task<> showTicket(qint64 ticketId) override;

    void render();
    void renderEmpty();
    QWidget* buildCard(const Ticket& ticket, CardParts& parts);

    SupportEnv _env;
    TicketListController* _controller;       // child
    widgets::CommonScaffold* _scaffold;      // child
    widgets::LoadStateView* _body;           // child of the scaffold
    QVBoxLayout* _rows;                      // the list's layout
    QHash<qint64, QPointer<QWidget>> _cards; // the list's cards by ticket
    QHash<qint64, CardParts> _cardParts;     // and what they show
    ui::Button* _createButton;               // child of the scaffold
};

} // namespace korvel::support
