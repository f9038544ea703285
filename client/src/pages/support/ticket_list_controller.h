#pragma once

// The ticket list's state and commands: the first load, refreshes, a silent 15 s poll while the application is in
// the foreground, the red dots of unanswered staff replies, closing and creating tickets under a shared 2 s action
// window. What needs the user (confirmation, the create form, the detail view, snack bars) goes through the host.

#include "async/clock.h"
#include "models/panel_support.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

class TicketUnreadState;

// The create form's working values.
struct TicketDraft {
    QString title;
    QString content;
    qint64 priority = 0;
};

// What the list asks of its page.
class TicketListHost {
public:
    virtual ~TicketListHost() = default;
    virtual void showSnackBar(const QString& text, bool error) = 0;
    // True only for Confirm.
    virtual QCoro::Task<bool> confirmCloseTicket() = 0;
    // The filled form, none when cancelled; draft holds the working values.
    virtual QCoro::Task<std::optional<TicketDraft>> askNewTicket(TicketDraft draft) = 0;
    // Shows the ticket's detail view until it closes.
    virtual QCoro::Task<> showTicket(qint64 ticketId) = 0;
};

class TicketListController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPollMs = 15'000;
    static constexpr qint64 kActionWindowMs = 2'000;

    // None is owned; all outlive the controller. unread may be null.
    TicketListController(panel::ApiService& api, TicketListHost& host, TicketUnreadState* unread,
                         Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~TicketListController() override;

    const QList<Ticket>& tickets() const { return _tickets; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    bool isRefreshing() const { return _isRefreshing; }
    bool isFetching() const { return _isFetching; }
    bool isCreating() const { return _isCreating; }
    bool isClosing() const { return _isClosing; }
    bool isPolling() const { return _pollTimer != nullptr; }
    bool isPollInFlight() const { return _isPolling; }
    bool hasUnreadDot(qint64 ticketId) const { return _unreadTicketIds.contains(ticketId); }

    // initial: the first load (spinner, the dots start afresh, polling begins).
    QCoro::Task<> fetchTickets(bool initial = false);
    QCoro::Task<> silentPoll();
    QCoro::Task<> closeTicket(qint64 ticketId);
    QCoro::Task<> createTicket();
    // Clears the ticket's dot, shows it, then loads the list again.
    QCoro::Task<> openTicket(qint64 ticketId);

    // The application's lifecycle: resumed polls again when the list has content and no error.
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void changed();

private:
    bool checkDebounce();
    void startPolling();
    void stopPolling();

    panel::ApiService& _api;
    TicketListHost& _host;
    QPointer<TicketUnreadState> _unread;
    Clock& _clock;

    QList<Ticket> _tickets;
    bool _isLoading = true;
    std::optional<QString> _error;
    bool _isRefreshing = false;
    bool _isFetching = false;
    bool _isPolling = false;
    bool _isCreating = false;
    bool _isClosing = false;
    std::optional<qint64> _lastActionMs;
    std::unique_ptr<TimerHandle> _pollTimer;
    QSet<qint64> _unreadTicketIds;
};

} // namespace korvel::support
