/*
 * Turns ticket lists and server counters into the values the support badges show. A full list sets
 * the unread flag and the open count, a counter list sets only the two counts, and each change
 * goes through a setter that stores first and then emits, so a slot reading the getter sees the
 * new value.
 */
#include "pages/support/ticket_unread_state.h"

#include <algorithm>
#include <limits>

namespace korvel::support {
namespace {

int clampCount(qint64 value)
{
    // Clamped before the cast, which could not hold a larger value: 3,000,000,000 becomes
    // 2,147,483,647.
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

const state::Provider<TicketUnreadState*> ticketUnreadStateProvider{
    "ticketUnreadStateProvider", [](state::Ref&) -> TicketUnreadState* { return nullptr; }, state::Lifetime::keepAlive};

bool isOpenTicket(const Ticket& ticket) { return ticket.status == 0; }

bool hasUnansweredStaffReply(const Ticket& ticket) { return isOpenTicket(ticket) && ticket.replyStatus == 1; }

void TicketUnreadState::update(const QList<Ticket>& tickets)
{
    // An empty list gives false and 0, a known figure unlike -1. The flag's signal fires before
    // the open count is updated.
    setHasUnreadReply(std::any_of(tickets.begin(), tickets.end(), hasUnansweredStaffReply));
    setOpenTicketCount(static_cast<int>(std::count_if(tickets.begin(), tickets.end(), isOpenTicket)));
}

void TicketUnreadState::updateFromStat(const QList<qint64>& stat)
{
    // A short list leaves the missing figures as they were: with one entry only the order count
    // changes.
    if (!stat.isEmpty()) {
        setPendingOrderCount(clampCount(stat[0]));
    }
    if (stat.size() >= 2) {
        setOpenTicketCount(clampCount(stat[1]));
    }
}

void TicketUnreadState::reset()
{
    setHasUnreadReply(false);
    setOpenTicketCount(-1);
    setPendingOrderCount(-1);
}

// The next update() raises the flag again while such a ticket is still in the list.
void TicketUnreadState::clearGlobal() { setHasUnreadReply(false); }

void TicketUnreadState::setPendingOrderCount(int count)
{
    if (_pendingOrderCount != count) {
        _pendingOrderCount = count;
        emit pendingOrderCountChanged(count);
    }
}

QString TicketUnreadState::badgeText(int count)
{
    if (count < 1) {
        return {};
    }
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void TicketUnreadState::setHasUnreadReply(bool value)
{
    if (_hasUnreadReply != value) {
        _hasUnreadReply = value;
        emit hasUnreadReplyChanged(value);
    }
}

void TicketUnreadState::setOpenTicketCount(int value)
{
    if (_openTicketCount != value) {
        _openTicketCount = value;
        emit openTicketCountChanged(value);
    }
}

} // namespace korvel::support
