#pragma once

// One ticket's conversation: the first load, refreshes, a silent 8 s poll while the ticket is open and the
// application is in the foreground, the reply and closing under a shared 2 s action window. The view hears what
// to show through changed(), snack bars through snackBar() and when to scroll or close through the other signals.

#include "async/clock.h"
#include "models/panel_support.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace korvel::panel {
class ApiService;
}

namespace korvel::support {

class TicketDetailController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPollMs = 8'000;
    static constexpr qint64 kActionWindowMs = 2'000;

    // api and clock are not owned and outlive the controller.
    TicketDetailController(qint64 ticketId, panel::ApiService& api, Clock& clock = Clock::system(),
                           QObject* parent = nullptr);
    ~TicketDetailController() override;

    qint64 ticketId() const { return _ticketId; }
    const std::optional<Ticket>& ticket() const { return _ticket; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString>& error() const { return _error; }
    bool isSending() const { return _isSending; }
    bool isPolling() const { return _pollTimer != nullptr; }
    bool isPollInFlight() const { return _isPolling; }
    int lastMessageCount() const { return _lastMessageCount; }
    // A ticket is loaded and open: the reply bar and the Close action are offered.
    bool canAnswer() const;
    // The spinner shows while loading, and while neither a ticket nor an error is there.
    bool showsSpinner() const { return _isLoading || (!_ticket && !_error); }

    const QString& replyText() const { return _replyText; }
    void setReplyText(const QString& text);

    QCoro::Task<> fetchTicketDetail(bool initial = false);
    QCoro::Task<> silentPoll();
    QCoro::Task<> submitReply();
    QCoro::Task<> closeTicket();

    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void changed();
    void replyTextChanged(const QString& text);
    void scrollToBottomRequested();
    void snackBar(const QString& text, bool error);
    // The ticket was closed here: the view closes with the result true.
    void closeRequested();

private:
    bool checkDebounce();
    void startPolling();
    void stopPolling();
    void store(const Ticket& ticket);

    qint64 _ticketId;
    panel::ApiService& _api;
    Clock& _clock;

    std::optional<Ticket> _ticket;
    bool _isLoading = true;
    std::optional<QString> _error;
    QString _replyText;
    bool _isSending = false;
    std::optional<qint64> _lastActionMs;
    std::unique_ptr<TimerHandle> _pollTimer;
    int _lastMessageCount = 0;
    bool _isPolling = false;
};

} // namespace korvel::support
