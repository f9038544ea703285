// Support tickets in both panel families, always as the classic ticket shape.

#include "panel/api_service.h"
#include "panel/panel_texts.h"

namespace korvel::panel {
namespace {

// A mutation's "data": a boolean as it is, a number when not 0, a text unless it says 0 or false.
bool mutationTruth(const Json& data)
{
    if (data.is_boolean()) {
        return data.get<bool>();
    }
    if (data.is_number()) {
        return data.get<double>() != 0;
    }
    if (data.is_string()) {
        // Blanks and letter case do not matter: " False " is false. Every other text is true, an
        // empty one included.
        const QString text = qstr(data).trimmed();
        return text != u"0" && text.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
    }
    // Null, arrays and objects end here and count as done, since the reply has already been
    // through classicRequest with its rule.
    return true;
}

// One path serves both reads: without an id it asks for the list, with one for that single ticket.
RequestOptions ticketFetch(std::optional<qint64> id)
{
    RequestOptions request;
    request.path = QStringLiteral("/user/ticket/fetch");
    if (id) {
        request.query = {{QStringLiteral("id"), QString::number(*id)}};
    }
    return request;
}

} // namespace

// Both families end in the same list type, so callers need not know which panel answered. The
// classic branch keeps the order of the panel's rows.
QCoro::Task<QList<Ticket>> ApiService::fetchTickets()
{
    // Both branches are locals of this coroutine, and runOperation is awaited here rather than
    // returned, so they stay alive until it has finished.
    std::function<QCoro::Task<QList<Ticket>>()> tessiv = [this] { return tessivHttp().fetchTickets(); };
    std::function<QCoro::Task<QList<Ticket>>()> classic = [this]() -> QCoro::Task<QList<Ticket>> {
        const QString serverError = texts().getTicketListFailedServerError();
        const ClassicReplyRule rule{ClassicReplyRule::Variant::messageOrMsg, serverError};
        const Json body = co_await classicRequest(ticketFetch(std::nullopt), rule);
        // Tested before the loop, so that a malformed reply is an error and not mistaken for an
        // account without tickets.
        if (!body["data"].is_array()) {
            throw MessageError(serverError);
        }
        QList<Ticket> tickets;
        for (const Json& row : body["data"]) {
            // A row that is not an object is skipped, so one bad entry does not cost the user the
            // whole list.
            if (row.is_object()) {
                tickets.append(readRecord<Ticket>(row));
            }
        }
        co_return tickets;
    };
    const PanelOperation operation{texts().notLoggedInCannotGetTicketList(), texts().getTicketListFailed()};
    const QList<Ticket> tickets = co_await runOperation(operation, tessiv, classic);
    co_return tickets;
}

// Uses the same request and reply rule as the list, narrowed by the id.
QCoro::Task<Ticket> ApiService::fetchTicketDetail(qint64 ticketId)
{
    std::function<QCoro::Task<Ticket>()> tessiv = [this, ticketId] { return tessivHttp().fetchTicketDetail(ticketId); };
    std::function<QCoro::Task<Ticket>()> classic = [this, ticketId]() -> QCoro::Task<Ticket> {
        const QString serverError = texts().getTicketDetailFailedServerError();
        const ClassicReplyRule rule{ClassicReplyRule::Variant::messageOrMsg, serverError};
        const Json body = co_await classicRequest(ticketFetch(ticketId), rule);
        // With an id the data must be one object. A list or null is reported as a server error
        // rather than read into an empty ticket.
        if (!body["data"].is_object()) {
            throw MessageError(serverError);
        }
        co_return readRecord<Ticket>(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotGetTicketDetail(), texts().getTicketDetailFailed()};
    const Ticket ticket = co_await runOperation(operation, tessiv, classic);
    co_return ticket;
}

// The level reaches classic panels only; the Tessiv call takes just the subject and the message.
// False means the panel answered but did not confirm the ticket, while other failures are thrown.
QCoro::Task<bool> ApiService::createTicket(QString subject, qint64 level, QString message)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, subject, message] {
        return tessivHttp().createTicket(subject, message);
    };
    std::function<QCoro::Task<bool>()> classic = [this, subject, level, message]() -> QCoro::Task<bool> {
        // The numeric level is sent as text, so 2 goes out as "2", like the other fields of the
        // form.
        const Json fields{{"subject", subject.toStdString()},
                          {"level", QString::number(level).toStdString()},
                          {"message", message.toStdString()}};
        const ClassicReplyRule rule{ClassicReplyRule::Variant::messageWithStatus,
                                    texts().createTicketFailedServerError()};
        const Json body = co_await classicRequest(formPost(QStringLiteral("/user/ticket/save"), fields), rule);
        co_return mutationTruth(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotCreateTicket(), texts().createTicketFailed()};
    const bool done = co_await runOperation(operation, tessiv, classic);
    co_return done;
}

// Works like createTicket: either family's call gives a bool, and on classic panels mutationTruth
// reads it from the reply's data.
QCoro::Task<bool> ApiService::replyTicket(qint64 ticketId, QString message)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, ticketId, message] {
        return tessivHttp().replyTicket(ticketId, message);
    };
    std::function<QCoro::Task<bool>()> classic = [this, ticketId, message]() -> QCoro::Task<bool> {
        // The panel is told which ticket is meant by the id in the form, not by the path.
        const Json fields{{"id", QString::number(ticketId).toStdString()}, {"message", message.toStdString()}};
        const ClassicReplyRule rule{ClassicReplyRule::Variant::messageWithStatus,
                                    texts().replyTicketFailedServerError()};
        const Json body = co_await classicRequest(formPost(QStringLiteral("/user/ticket/reply"), fields), rule);
        co_return mutationTruth(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotReplyTicket(), texts().replyTicketFailed()};
    const bool done = co_await runOperation(operation, tessiv, classic);
    co_return done;
}

// False is an answer that did not confirm the closing, so callers must check the result as well as
// catch errors.
QCoro::Task<bool> ApiService::closeTicket(qint64 ticketId)
{
    std::function<QCoro::Task<bool>()> tessiv = [this, ticketId] { return tessivHttp().closeTicket(ticketId); };
    std::function<QCoro::Task<bool>()> classic = [this, ticketId]() -> QCoro::Task<bool> {
        const Json fields{{"id", QString::number(ticketId).toStdString()}};
        // Closing uses a different rule variant from creating and replying, so a change to one
        // variant does not cover all three.
        const ClassicReplyRule rule{ClassicReplyRule::Variant::message, texts().closeTicketFailedServerError()};
        const Json body = co_await classicRequest(formPost(QStringLiteral("/user/ticket/close"), fields), rule);
        // A data of true or 1 gives true here, and false, 0 or "0" gives false.
        co_return mutationTruth(body["data"]);
    };
    const PanelOperation operation{texts().notLoggedInCannotCloseTicket(), texts().closeTicketFailed()};
    const bool done = co_await runOperation(operation, tessiv, classic);
    co_return done;
}

} // namespace korvel::panel
