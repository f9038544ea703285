/*
 * Answers the ticket requests of a classic panel from a list in memory, so the real panel client
 * can be run against tickets that a test controls. The handlers and the test helpers work on the
 * same list, and a change made by either is seen by the next fetch. Each handler first looks at
 * its failure switch, so a refused request leaves the tickets as they were. Replying, closing and
 * creating change the list and answer only true; the client has to fetch again to see the result.
 */
#include "pages/support/ticket_desk.h"

#include "base/record.h"

#include <QUrlQuery>

namespace korvel::support::testing {
namespace {

using standin::HttpReply;
using standin::HttpRequest;
using standin::PanelServer;

// Reads one value from a form-encoded body. Percent escapes are decoded, but QUrlQuery leaves a
// plus sign as it is. A missing name gives an empty string, which becomes 0 where the caller turns
// it into a number.
QString field(const HttpRequest& request, const QString& name)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// Returns a pointer into the list, or null for an unknown id. Adding a ticket can move the
// entries, so the pointer must not be kept across an add.
Ticket* TicketDesk::find(qint64 id)
{
    for (Ticket& ticket : tickets) {
        if (ticket.id == id) {
            return &ticket;
        }
    }
    return nullptr;
}

// The reference is to the stored ticket, so a test can go on editing it, but only until the next
// add. Ids are not checked for duplicates; find returns the first match.
Ticket& TicketDesk::add(qint64 id, QString subject, qint64 status, qint64 replyStatus, qint64 level)
{
    Ticket ticket;
    ticket.id = id;
    ticket.subject = std::move(subject);
    ticket.status = status;
    ticket.replyStatus = replyStatus;
    ticket.level = level;
    ticket.createdAt = 1'700'000'000;
    // An empty list and not an unset one, because the reply code appends to it without checking.
    ticket.messages = QList<TicketMessage>{};
    tickets.append(ticket);
    return tickets.last();
}

// The ticket must exist and have its message list set, as both are used unchecked. Ids count up
// from 100, so the first one given is 101.
void TicketDesk::staffReply(qint64 id, const QString& text)
{
    Ticket* ticket = find(id);
    TicketMessage message;
    message.id = ++_nextId;
    message.ticketId = id;
    message.message = text;
    message.createdAt = 1'700'000'100;
    ticket->messages->append(message);
    ticket->replyStatus = 1;
}

// The handlers read the switches and tickets when a request arrives, so tests may change them at
// any time between requests.
void TicketDesk::serve()
{
    panel.handleApi(QStringLiteral("/user/ticket/fetch"), [this](const HttpRequest& request) {
        if (failFetch) {
            return PanelServer::classicFailure(*failFetch, 200);
        }
        const QString id = request.query.queryItemValue(QStringLiteral("id"));
        if (id.isEmpty()) {
            Json rows = Json::array();
            for (const Ticket& ticket : tickets) {
                Json row = toJson(ticket);
                // A list row carries just the newest message: a ticket with three messages is sent
                // with the third alone, and one with none has no message key. The whole
                // conversation comes only when an id is asked for.
                row.erase("message");
                if (ticket.messages && !ticket.messages->isEmpty()) {
                    row["message"] = Json::array({toJson(ticket.messages->last())});
                }
                rows.push_back(row);
            }
            return PanelServer::classicOk(rows);
        }
        const Ticket* ticket = find(id.toLongLong());
        if (!ticket) {
            return PanelServer::classicFailure(QStringLiteral("No such ticket"), 200);
        }
        return PanelServer::classicOk(toJson(*ticket));
    });
    panel.handleApi(QStringLiteral("/user/ticket/reply"), [this](const HttpRequest& request) {
        if (failReply) {
            return PanelServer::classicFailure(*failReply, 200);
        }
        Ticket* ticket = find(field(request, QStringLiteral("id")).toLongLong());
        TicketMessage message;
        message.id = ++_nextId;
        message.message = field(request, QStringLiteral("message"));
        message.isMe = true;
        message.createdAt = 1'700'000'200;
        ticket->messages->append(message);
        // Undoes the 1 that a staff reply sets, so the status tells which side wrote last.
        ticket->replyStatus = 0;
        return PanelServer::classicOk(true);
    });
    panel.handleApi(QStringLiteral("/user/ticket/close"), [this](const HttpRequest& request) {
        if (failClose) {
            return PanelServer::classicFailure(*failClose, 200);
        }
        // A close can go wrong in two ways: a refusal with a message, or a successful answer whose
        // value is false. This is the second, and the ticket stays open.
        if (refuseClose) {
            return PanelServer::classicOk(false);
        }
        find(field(request, QStringLiteral("id")).toLongLong())->status = 1;
        return PanelServer::classicOk(true);
    });
    panel.handleApi(QStringLiteral("/user/ticket/save"), [this](const HttpRequest& request) {
        if (failCreate) {
            return PanelServer::classicFailure(*failCreate, 200);
        }
        // The new ticket's id comes from the same counter as the message ids, so the two never
        // coincide among ids given here.
        Ticket& ticket = add(++_nextId, field(request, QStringLiteral("subject")), 0, 0,
                             field(request, QStringLiteral("level")).toLongLong());
        TicketMessage message;
        message.message = field(request, QStringLiteral("message"));
        message.isMe = true;
        ticket.messages->append(message);
        return PanelServer::classicOk(true);
    });
}

} // namespace korvel::support::testing
