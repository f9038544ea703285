/*
 * Keeps one ticket in step with the panel: loads it, polls it while it is open, sends replies and
 * closes it. Fetched tickets go through store, so the ticket and its message count change
 * together, and the view learns of it through signals. Polling begins after a successful initial
 * load, because startPolling does nothing without an open ticket. It pauses while the application
 * is in the background and ends once the ticket is closed.
 */
#include "pages/support/ticket_detail_controller.h"

#include "l10n/app_localizations.h"
#include "l10n/labelled.h"
#include "pages/screen/panel_call.h"
#include "pages/support/support_texts.h"
#include "pages/support/ticket_unread_state.h"
#include "panel/api_service.h"
#include "util/detached.h"

#include <QPointer>

namespace korvel::support {
namespace {

// A ticket that came without a message list counts as having 0 messages.
int messageCount(const Ticket& ticket) { return ticket.messages ? static_cast<int>(ticket.messages->size()) : 0; }

} // namespace

TicketDetailController::TicketDetailController(qint64 ticketId, panel::ApiService& api, Clock& clock, QObject* parent)
    : QObject(parent), _ticketId(ticketId), _api(api), _clock(clock)
{
}

TicketDetailController::~TicketDetailController() { stopPolling(); }

// False until a ticket has been loaded; startPolling relies on this too.
bool TicketDetailController::canAnswer() const { return _ticket && isOpenTicket(*_ticket); }

void TicketDetailController::setReplyText(const QString& text)
{
    // Setting the same text again emits nothing, so a field that writes back what it was just
    // given does not start a loop.
    if (_replyText != text) {
        _replyText = text;
        emit replyTextChanged(text);
    }
}

void TicketDetailController::store(const Ticket& ticket)
{
    _ticket = ticket;
    // Kept apart from the ticket so that silentPoll can compare the counts from before and after a
    // fetch.
    _lastMessageCount = messageCount(ticket);
}

QCoro::Task<> TicketDetailController::fetchTicketDetail(bool initial)
{
    // Only the first load raises the loading flag; a later reload leaves it alone.
    if (initial) {
        _isLoading = true;
    }
    _error.reset();
    emit changed();

    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("a ticket");
    QCoro::Task<Ticket> call = _api.fetchTicketDetail(_ticketId);
    screen::PanelReply<Ticket> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (!reply.failed()) {
        store(*reply.value);
        _isLoading = false;
        emit changed();
        if (initial) {
            // Must come after store, since startPolling looks at the stored ticket. One that is
            // already closed is shown but not polled.
            startPolling();
            emit scrollToBottomRequested();
        }
    } else {
        // The ticket from an earlier load is kept; only the error is added.
        _error = reply.error;
        _isLoading = false;
        emit changed();
    }
}

QCoro::Task<> TicketDetailController::silentPoll()
{
    // A request that takes longer than the poll interval is still running at the next tick, which
    // is then skipped instead of starting a second one.
    if (_isPolling) {
        co_return;
    }
    const QPointer self(this);
    _isPolling = true;
    std::optional<Ticket> fetched;
    try {
        fetched = co_await _api.fetchTicketDetail(_ticketId);
    } catch (...) {
        // A failed poll keeps the ticket on screen; the next one tries again.
    }
    if (!self) {
        co_return;
    }
    if (fetched) {
        // Read before store overwrites it. Going from 3 messages to 5 scrolls to the end; staying
        // at 3 leaves the reader's position alone.
        const int previous = _lastMessageCount;
        store(*fetched);
        if (!isOpenTicket(*fetched)) {
            stopPolling();
        }
        emit changed();
        if (_lastMessageCount > previous) {
            emit scrollToBottomRequested();
        }
    }
    // Reached after a failed poll as well; if the flag stayed set, all later polls would return at
    // once.
    _isPolling = false;
}

bool TicketDetailController::checkDebounce()
{
    // Replying and closing share this mark, so one also holds back the other. A refused attempt
    // does not move the mark, so repeated clicks do not extend the wait, and an action exactly
    // kActionWindowMs after the last accepted one passes.
    const qint64 now = _clock.nowMs();
    if (_lastActionMs && now - *_lastActionMs < kActionWindowMs) {
        return false;
    }
    _lastActionMs = now;
    return true;
}

QCoro::Task<> TicketDetailController::submitReply()
{
    // Covers a send that lasts longer than the debounce window.
    if (_isSending) {
        co_return;
    }
    const bool accepted = checkDebounce();
    if (!accepted) {
        co_return;
    }
    const QString text = _replyText.trimmed();
    if (text.isEmpty()) {
        co_return;
    }
    const QPointer self(this);
    _isSending = true;
    emit changed();
    std::optional<QString> failed;
    try {
        co_await _api.replyTicket(_ticketId, text);
        // Cleared once the panel has taken the reply and before the reload, so the sent text is
        // not left in the field meanwhile.
        if (self) {
            setReplyText(QString());
        }
        const Ticket reloaded = co_await _api.fetchTicketDetail(_ticketId);
        if (self) {
            store(reloaded);
            emit changed();
            emit scrollToBottomRequested();
        }
    } catch (...) {
        failed = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        emit snackBar(l10n::labelled(l10n::currentAppLocalizations().replyFailed(), *failed), true);
    }
    // Reset after success and failure alike, so that a reply can be tried again.
    _isSending = false;
    emit changed();
}

QCoro::Task<> TicketDetailController::closeTicket()
{
    const bool accepted = checkDebounce();
    if (!accepted) {
        co_return;
    }
    const QPointer self(this);
    try {
        const bool closed = co_await _api.closeTicket(_ticketId);
        if (!self || !closed) {
            co_return;
        }
        // Polling stops before the view is asked to close, so no further tick starts for a closed
        // ticket.
        stopPolling();
        emit snackBar(l10n::currentAppLocalizations().ticketClosed(), false);
        emit closeRequested();
    } catch (...) {
        if (self) {
            // One failure text for closing, the list's and this view's alike.
            emit snackBar(l10n::labelled(l10n::currentAppLocalizations().closeTicketFailed(),
                                         failureText(std::current_exception())),
                          true);
        }
    }
}

void TicketDetailController::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        // Has no effect if the ticket is not loaded or is closed, so coming to the front does not
        // revive polling for it.
        startPolling();
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationSuspended:
        stopPolling();
        break;
    case Qt::ApplicationHidden:
        break;
    }
}

void TicketDetailController::startPolling()
{
    if (!canAnswer()) {
        return;
    }
    // Drops a timer that is still running, so repeated activations leave one timer and not
    // several.
    stopPolling();
    const QPointer self(this);
    _pollTimer = _clock.every(kPollMs, [self] {
        if (self) {
            detached(self->silentPoll(), self.data());
        }
    });
}

void TicketDetailController::stopPolling() { _pollTimer.reset(); }

} // namespace korvel::support
