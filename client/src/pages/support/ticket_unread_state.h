#pragma once

// The three values behind the support badges: whether an open ticket has a staff reply the user has not answered,
// how many tickets are open and how many orders are unpaid (-1: no figure). The shell owns one for the process and
// gives it to the screens through ticketUnreadStateProvider; every setter notifies only on a change.

#include "models/panel_support.h"
#include "state/container.h"

#include <QList>
#include <QObject>

namespace korvel::support {

class TicketUnreadState : public QObject {
    Q_OBJECT

public:
    explicit TicketUnreadState(QObject* parent = nullptr) : QObject(parent) {}

    bool hasUnreadReply() const { return _hasUnreadReply; }
    int openTicketCount() const { return _openTicketCount; }
    int pendingOrderCount() const { return _pendingOrderCount; }

    // From a fetched ticket list: the unanswered-reply flag, then the number of open tickets.
    void update(const QList<Ticket>& tickets);
    // From the user's counters: the first is the unpaid orders, the second the open tickets.
    void updateFromStat(const QList<qint64>& stat);
    // Signed out or the password changed: nothing is known.
    void reset();
    // The user went to the ticket list: the dot goes, the counts stay.
    void clearGlobal();
    // The orders screen's own count of unpaid orders.
    void setPendingOrderCount(int count);

    // What a badge shows for a count: nothing below 1, "99+" from 100.
    static QString badgeText(int count);

signals:
    void hasUnreadReplyChanged(bool value);
    void openTicketCountChanged(int value);
    void pendingOrderCountChanged(int value);

private:
    void setHasUnreadReply(bool value);
    void setOpenTicketCount(int value);

    bool _hasUnreadReply = false;
    int _openTicketCount = -1;
    int _pendingOrderCount = -1;
};

// The ticket is open (status 0).
bool isOpenTicket(const Ticket& ticket);
// Open, and the last reply came from the staff.
bool hasUnansweredStaffReply(const Ticket& ticket);

// The shell's instance; null where the shell gave none (the screens then keep no badge).
extern const state::Provider<TicketUnreadState*> ticketUnreadStateProvider;

} // namespace korvel::support
