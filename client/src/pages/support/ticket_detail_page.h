#pragma once

// One ticket's conversation: binds TicketDetailController to a plain page or the sheet frame, with the header
// card, the message bubbles and, while the ticket is open, the reply bar and the Close action.

#include "navigation/navigator.h" // route.h needs the complete type
#include "navigation/sheets.h"
#include "pages/support/support_env.h"
#include "pages/support/ticket_detail_controller.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvel::ui {
class Button;
class TextField;
} // namespace korvel::ui

namespace korvel::support {

class TicketDetailPage : public QWidget {
    Q_OBJECT

public:
    // Starts the first load.
    TicketDetailPage(qint64 ticketId, navigation::SheetType type, SupportEnv env, QWidget* parent = nullptr);
    ~TicketDetailPage() override;

    TicketDetailController& controller() const { return *_controller; }
    QLineEdit* replyField() const { return _replyField; }
    ui::Button* sendButton() const { return _sendButton; }
    QWidget* replyBar() const { return _replyBar; }
    QScrollArea* conversation() const { return _scroll; }
    // The conversation's parts; null or empty while it is not shown.
    QLabel* statusChip() const { return _statusChip; }
    const QList<QLabel*>& staffMessages() const { return _staffMessages; }
    const QList<QLabel*>& myMessages() const { return _myMessages; }
    // The app bar's Close, while the ticket can be answered; null otherwise.
    QAbstractButton* closeTicketButton() const { return _closeTicket; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();
    QWidget* buildConversation(const Ticket& ticket);
    QList<QWidget*> buildActions();
    void scrollToBottom();

    SupportEnv _env;
    navigation::SheetType _type;
    TicketDetailController* _controller; // child
    QWidget* _frame = nullptr;           // child: the scaffold, rebuilt when the actions change
    QWidget* _content;                   // the frame's body
    QVBoxLayout* _contentLayout;
    QWidget* _shown = nullptr;               // child of the content
    QScrollArea* _scroll = nullptr;          // the conversation when shown
    QWidget* _replyBar;                      // child of the content
    ui::TextField* _replyBox;                // child of the reply bar
    QLineEdit* _replyField;                  // the box's line
    ui::Button* _sendButton;                 // child of the reply bar
    QWidget* _sendSpinner;                   // child of the reply bar
    QLabel* _statusChip = nullptr;           // in the conversation
    QList<QLabel*> _staffMessages;           // in the conversation
    QList<QLabel*> _myMessages;              // in the conversation
    QAbstractButton* _closeTicket = nullptr; // in the frame's actions
    bool _closeShown = false;
};

} // namespace korvel::support
