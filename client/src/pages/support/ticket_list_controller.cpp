/*
 * Loads the tickets by two paths, fetchTickets() with visible progress and silentPoll() on a
 * timer, and both replace the list, add dots and emit changed() before they pass the list to the
 * unread state. Closing, creating and viewing a ticket lead back to fetchTickets(false), so the
 * list shows what the server holds. The coroutines may resume after the controller is destroyed,
 * so they check for that before they touch a member again.
 */
#include "pages/support/ticket_list_controller.h"

#include "l10n/app_localizations.h"
#include "pages/screen/panel_call.h"
#include "pages/support/support_texts.h"
#include "pages/support/ticket_unread_state.h"
#include "panel/api_service.h"
#include "util/detached.h"

namespace korvel::support {
namespace {

QSet<qint64> unansweredIds(const QList<Ticket>& tickets)
{
    QSet<qint64> ids;
    for (const Ticket& ticket : tickets) {
        if (hasUnansweredStaffReply(ticket)) {
            ids.insert(ticket.id);
        }
    }
    return ids;
}

} // namespace

TicketListController::TicketListController(panel::ApiService& api, TicketListHost& host, TicketUnreadState* unread,
                                           Clock& clock, QObject* parent)
    : QObject(parent), _api(api), _host(host), _unread(unread), _clock(clock)
{
}

TicketListController::~TicketListController() { stopPolling(); }

QCoro::Task<> TicketListController::fetchTickets(bool initial)
{
    // _isFetching covers the first load and refreshes alike: a call during either returns at once
    // and does not wait for the running one.
    if (_isRefreshing || _isFetching) {
        co_return;
    }
    _isFetching = true;
    if (initial) {
        _isLoading = true;
    } else {
        _isRefreshing = true;
    }
    _error.reset();
    emit changed();

    screen::PanelCallSetup setup;
    setup.doing = QStringLiteral("the ticket list");
    QCoro::Task<QList<Ticket>> call = _api.fetchTickets();
    screen::PanelReply<QList<Ticket>> reply = co_await screen::callPanel(this, std::move(call), setup);
    if (reply.gone()) {
        co_return;
    }
    if (!reply.failed()) {
        _tickets = std::move(*reply.value);
        _isLoading = false;
        _isRefreshing = false;
        // Later loads only add dots: with a dot on ticket 4 and an unanswered reply found on 7,
        // both show. A dot leaves through openTicket() or closeTicket().
        if (initial) {
            _unreadTicketIds.clear();
        }
        _unreadTicketIds.unite(unansweredIds(_tickets));
        emit changed();
        if (_unread) {
            _unread->update(_tickets);
        }
        if (initial) {
            startPolling();
        }
    } else {
        // _tickets keeps the last list that arrived; the next fetch clears the error.
        _error = reply.error;
        _isLoading = false;
        _isRefreshing = false;
        emit changed();
    }
    _isFetching = false;
}

QCoro::Task<> TicketListController::silentPoll()
{
    // A tick is skipped while an earlier poll or a visible load is still waiting.
    if (_isPolling || _isFetching) {
        co_return;
    }
    const QPointer self(this);
    _isPolling = true;
    std::optional<QList<Ticket>> fetched;
    try {
        fetched = co_await _api.fetchTickets();
    } catch (...) {
        // A failed poll leaves the screen as it is; the next one tries again.
    }
    if (!self) {
        co_return;
    }
    if (fetched) {
        _tickets = *fetched;
        _unreadTicketIds.unite(unansweredIds(_tickets));
        emit changed();
        if (_unread) {
            _unread->update(_tickets);
        }
    }
    _isPolling = false;
}

// A refused action does not extend the window: after one accepted at 10000 ms, 11999 is refused
// and 12000 accepted, whatever was tried in between. The first action finds no earlier time and
// passes.
bool TicketListController::checkDebounce()
{
    const qint64 now = _clock.nowMs();
    if (_lastActionMs && now - *_lastActionMs < kActionWindowMs) {
        return false;
    }
    _lastActionMs = now;
    return true;
}

QCoro::Task<> TicketListController::closeTicket(qint64 ticketId)
{
    // The window is checked before _isClosing, so a click during a running close still starts a
    // new window. createTicket() asks its flag first, and a click while its form is open leaves
    // the window alone.
    const bool accepted = checkDebounce();
    if (!accepted || _isClosing) {
        co_return;
    }
    const QPointer self(this);
    const bool confirmed = co_await _host.confirmCloseTicket();
    if (!self || !confirmed) {
        co_return;
    }
    // Set only after the confirmation, so cancelling leaves nothing to reset.
    _isClosing = true;
    emit changed();
    std::optional<QString> failed;
    try {
        const bool closed = co_await _api.closeTicket(ticketId);
        if (self && closed) {
            _unreadTicketIds.remove(ticketId);
            // A failed reload ends up in _error and not in the handler below, so the snack bar
            // still reports the ticket as closed.
            co_await fetchTickets(false);
            if (self) {
                _host.showSnackBar(l10n::currentAppLocalizations().ticketClosed(), false);
            }
        }
    } catch (...) {
        failed = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        _host.showSnackBar(*failed, true);
    }
    _isClosing = false;
    emit changed();
}

QCoro::Task<> TicketListController::createTicket()
{
    if (_isCreating) {
        co_return;
    }
    const bool accepted = checkDebounce();
    if (!accepted) {
        co_return;
    }
    const QPointer self(this);
    // Set before the form opens, so it also blocks a second form; the cancel path below therefore
    // has to reset it.
    _isCreating = true;
    emit changed();
    const std::optional<TicketDraft> draft = co_await _host.askNewTicket(TicketDraft{});
    if (!self) {
        co_return;
    }
    if (!draft) {
        _isCreating = false;
        emit changed();
        co_return;
    }
    std::optional<QString> failed;
    try {
        const bool created = co_await _api.createTicket(draft->title, draft->priority, draft->content);
        if (self && created) {
            co_await fetchTickets(false);
            if (self) {
                _host.showSnackBar(l10n::currentAppLocalizations().ticketCreatedSuccessfully(), false);
            }
        }
    } catch (...) {
        failed = failureText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        _host.showSnackBar(*failed, true);
    }
    _isCreating = false;
    emit changed();
}

QCoro::Task<> TicketListController::openTicket(qint64 ticketId)
{
    const QPointer self(this);
    if (_unreadTicketIds.remove(ticketId)) {
        emit changed();
    }
    co_await _host.showTicket(ticketId);
    if (!self) {
        co_return;
    }
    co_await fetchTickets(false);
}

void TicketListController::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        // An empty or failed list does not start the timer on return to the foreground.
        if (!_error && !_tickets.isEmpty()) {
            startPolling();
        }
        break;
    case Qt::ApplicationInactive:
    case Qt::ApplicationSuspended:
        stopPolling();
        break;
    case Qt::ApplicationHidden:
        break;
    }
}

void TicketListController::startPolling()
{
    stopPolling();
    const QPointer self(this);
    // The callback holds a guarded pointer, so a tick that finds the controller destroyed does
    // nothing. The first poll comes a full interval after this call.
    _pollTimer = _clock.every(kPollMs, [self] {
        if (self) {
            detached(self->silentPoll(), self.data());
        }
    });
}

// Stops further ticks only: a poll already waiting for its answer goes on and stores its result.
void TicketListController::stopPolling() { _pollTimer.reset(); }

} // namespace korvel::support
