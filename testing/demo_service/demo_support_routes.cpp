// The support side of the demo panel: tickets answered by the demo staff a few seconds after the user writes,
// commission withdrawal (a ticket, as the classic panel files it), notices and the knowledge centre.

#include "demo_service/demo_data.h"
#include "demo_service/demo_routes.h"

namespace korvel::demo {

using standin::HttpReply;
using standin::HttpRequest;

namespace {

// How long the demo staff takes to answer, on the service's clock.
constexpr qint64 kStaffDelayMs = 4'000;

// Delays the staff's answer without a timer: it is stored at once and left out until its time
// comes. For a message written at 10'000 ms the answer is due at 14'000, so a fetch at 13'999
// shows one message and a fetch at 14'000 shows both.
QList<DemoTicketMessage> visibleMessages(const DemoTicket& ticket, qint64 nowMs)
{
    QList<DemoTicketMessage> shown;
    for (const DemoTicketMessage& m : ticket.messages) {
        if (m.visibleAtMs <= nowMs) {
            shown << m;
        }
    }
    return shown;
}

Json ticketRow(const DemoState& st, const DemoTicket& ticket, qint64 nowMs, bool withMessages)
{
    const QList<DemoTicketMessage> shown = visibleMessages(ticket, nowMs);
    // Judged by the visible messages, so a pending answer does not give itself away. If the user
    // writes at 0 and again at 1'000 ms, a fetch at 4'500 shows the first answer, but the last
    // message is still the user's and the ticket stays waiting until 5'000.
    const bool staffLast = !shown.isEmpty() && !shown.last().isMe;
    Json row{{"id", ticket.id},
             {"user_id", st.userId},
             {"subject", s(ticket.subject)},
             {"level", ticket.level},
             {"status", ticket.status},
             // 0: the staff has answered, 1: waiting for the staff.
             {"reply_status", staffLast ? 0 : 1},
             {"created_at", ticket.createdAt},
             {"updated_at", shown.isEmpty() ? ticket.createdAt : shown.last().createdAt}};
    // The list of tickets leaves the messages out; a single ticket carries them as an array under
    // the singular key "message". Staff messages have user_id 0.
    if (withMessages) {
        Json messages = Json::array();
        for (const DemoTicketMessage& m : shown) {
            messages.push_back(Json{{"id", m.id},
                                    {"user_id", m.isMe ? st.userId : 0},
                                    {"ticket_id", ticket.id},
                                    {"message", s(m.message)},
                                    {"created_at", m.createdAt},
                                    {"updated_at", m.createdAt},
                                    {"is_me", m.isMe}});
        }
        row["message"] = messages;
    }
    return row;
}

// The user's message, and the staff's answer that follows it.
void addExchange(const RouteContext& c, DemoTicket& ticket, const QString& message, const QString& answer)
{
    const qint64 nowMs = c.clock.nowMs();
    const qint64 now = nowSecs(c.clock);
    // The order matters: ticketRow() takes the last visible entry as the newest. Visibility runs
    // in milliseconds, while the created times shown to the client are in seconds, so the delay is
    // added once as 4'000 and once as 4.
    ticket.messages << DemoTicketMessage{c.state.nextMessageId++, true, message, now, nowMs};
    ticket.messages << DemoTicketMessage{c.state.nextMessageId++, false, answer, now + kStaffDelayMs / 1000,
                                         nowMs + kStaffDelayMs};
}

DemoTicket& openTicket(const RouteContext& c, const QString& subject, qint64 level)
{
    DemoTicket ticket;
    ticket.id = c.state.nextTicketId++;
    ticket.subject = subject;
    ticket.level = level;
    ticket.createdAt = nowSecs(c.clock);
    // Put in front so the list reads newest first. The reference returned points into the list and
    // holds until tickets are added or removed; callers finish with it before that.
    c.state.tickets.prepend(ticket);
    return c.state.tickets.first();
}

Json knowledgeList()
{
    // Groups the articles by category, one array each, made when the category first appears.
    // Bodies are left out; the client asks for one article by id to get its text.
    Json data = Json::object();
    for (const DemoArticle& article : demoArticles()) {
        const std::string category = s(article.category);
        if (!data.contains(category)) {
            data[category] = Json::array();
        }
        data[category].push_back(Json{
            {"id", article.id}, {"category", category}, {"title", s(article.title)}, {"updated_at", 1'735'689'600}});
    }
    return data;
}

} // namespace

void installSupportRoutes(const RouteContext& context)
{
    // The handlers outlive this call, so each captures this copy; its members still refer to the
    // one panel, state and clock.
    const RouteContext c = context;

    handleUser(c, QStringLiteral("/user/ticket/fetch"), [c](const HttpRequest& r) {
        const qint64 nowMs = c.clock.nowMs();
        if (r.query.hasQueryItem(QStringLiteral("id"))) {
            // An id that is not a number converts to 0, which no ticket has since ids start at 1,
            // and so ends in the refusal.
            const DemoTicket* ticket = c.state.findTicket(r.query.queryItemValue(QStringLiteral("id")).toLongLong());
            return ticket ? ok(ticketRow(c.state, *ticket, nowMs, true))
                          : refuse(QStringLiteral("The ticket does not exist"));
        }
        Json rows = Json::array();
        for (const DemoTicket& ticket : c.state.tickets) {
            rows.push_back(ticketRow(c.state, ticket, nowMs, false));
        }
        return ok(rows);
    });

    handleUser(c, QStringLiteral("/user/ticket/save"), [c](const HttpRequest& r) {
        const QString subject = field(r, "subject").trimmed();
        const QString message = field(r, "message").trimmed();
        // A missing or non-numeric level becomes 0 and passes the range check below as the lowest
        // level.
        const qint64 level = field(r, "level").toLongLong();
        if (subject.isEmpty() || message.isEmpty()) {
            return refuse(QStringLiteral("Please fill in the subject and the message"));
        }
        if (level < 0 || level > 2) {
            return refuse(QStringLiteral("Invalid ticket level"));
        }
        // One open ticket at a time. The seeded ticket and withdrawal tickets are closed, so they
        // do not block a new one.
        const bool anyOpen = std::any_of(c.state.tickets.begin(), c.state.tickets.end(),
                                         [](const DemoTicket& t) { return t.status == 0; });
        if (anyOpen) {
            return refuse(QStringLiteral("You have an open ticket. Close it before opening another."));
        }
        // Comes after all the checks, so a refused request leaves no ticket behind and uses up no
        // id.
        DemoTicket& ticket = openTicket(c, subject, level);
        addExchange(c, ticket, message, staffAnswer(subject, message));
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/ticket/reply"), [c](const HttpRequest& r) {
        DemoTicket* ticket = c.state.findTicket(field(r, "id").toLongLong());
        const QString message = field(r, "message").trimmed();
        if (!ticket) {
            return refuse(QStringLiteral("The ticket does not exist"));
        }
        if (ticket->status != 0) {
            return refuse(QStringLiteral("The ticket is closed"));
        }
        if (message.isEmpty()) {
            return refuse(QStringLiteral("The message is empty"));
        }
        // The stored subject goes in again, so the answer is picked by the ticket's topic as well
        // as the new message.
        addExchange(c, *ticket, message, staffAnswer(ticket->subject, message));
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/ticket/close"), [c](const HttpRequest& r) {
        DemoTicket* ticket = c.state.findTicket(field(r, "id").toLongLong());
        if (!ticket) {
            return refuse(QStringLiteral("The ticket does not exist"));
        }
        // Closing twice is accepted. An answer still pending appears all the same, as visibility
        // does not depend on the status.
        ticket->status = 1;
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/ticket/withdraw"), [c](const HttpRequest& r) {
        const QString method = field(r, "withdraw_method").trimmed();
        const QString account = field(r, "withdraw_account").trimmed();
        if (method.isEmpty() || account.isEmpty()) {
            return refuse(QStringLiteral("Please choose a method and enter your account"));
        }
        if (c.state.commissionBalance <= 0) {
            return refuse(QStringLiteral("There is no commission to withdraw"));
        }
        // The amount is kept before the balance is cleared, for the request text below. Clearing
        // it makes a repeated request fail the check above until new commission arrives.
        const qint64 amount = c.state.commissionBalance;
        c.state.commissionBalance = 0;
        DemoTicket& ticket = openTicket(c, QStringLiteral("Commission withdrawal request"), 2);
        // Cents as a decimal: 760 gives "7.60", and the padding turns 705 into "7.05", not "7.5".
        // The user's texts are filled in last and together, so a "%4" typed as the method stays
        // plain text.
        const QString request = QStringLiteral("Withdraw %1.%2 by %3 to %4")
                                    .arg(amount / 100)
                                    .arg(amount % 100, 2, 10, QLatin1Char('0'))
                                    .arg(method, account);
        addExchange(c, ticket, request, withdrawalAnswer(method));
        // Closed right after filing, so it neither counts as the open ticket in the save route nor
        // takes replies; the staff's answer still shows after the delay.
        ticket.status = 1;
        return ok(true);
    });

    handleUser(c, QStringLiteral("/user/notice/fetch"), [c](const HttpRequest&) {
        // The notices are built per request, so their times follow the clock. The total is a
        // constant, not a count of the list: a change in the number of notices needs a change here
        // too.
        return HttpReply::json(Json{{"data", demoNotices(nowSecs(c.clock))}, {"total", 3}});
    });

    handleUser(c, QStringLiteral("/user/knowledge/fetch"), [](const HttpRequest& r) {
        // One path, two shapes: without an id the articles grouped by category, with an id a
        // single article including its HTML body.
        if (!r.query.hasQueryItem(QStringLiteral("id"))) {
            return ok(knowledgeList());
        }
        const qint64 id = r.query.queryItemValue(QStringLiteral("id")).toLongLong();
        for (const DemoArticle& a : demoArticles()) {
            if (a.id == id) {
                return ok(Json{{"id", a.id},
                               {"language", "en-US"},
                               {"category", s(a.category)},
                               {"title", s(a.title)},
                               {"body", s(a.body)},
                               {"sort", a.id},
                               {"show", 1},
                               {"created_at", 1'735'689'600},
                               {"updated_at", 1'735'689'600}});
            }
        }
        return refuse(QStringLiteral("The article does not exist"));
    });
}

} // namespace korvel::demo
