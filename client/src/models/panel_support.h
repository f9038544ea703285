#pragma once

// The panel's support records: tickets with their conversation, and the knowledge centre's articles. Tickets
// are read strictly (a number sent as text fails); the knowledge records tolerantly. Times are Unix seconds.

#include "base/record.h"
#include "models/panel_services.h"
#include "models/panel_values.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel {

struct TicketMessage {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 ticketId = 0;
    QString message;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool isMe = false; // false: the support staff wrote it
};
KORVEL_RECORD(TicketMessage, KORVEL_FIELD(id), KORVEL_FIELD(userId).key("user_id"),
              KORVEL_FIELD(ticketId).key("ticket_id"), KORVEL_FIELD(message), KORVEL_FIELD(createdAt).key("created_at"),
              KORVEL_FIELD(updatedAt).key("updated_at"), KORVEL_FIELD(isMe).key("is_me"))

struct Ticket {
    qint64 id = 0;
    qint64 userId = 0;
    QString subject;
    qint64 level = 0;  // 0 low, 1 medium, 2 high
    qint64 status = 0; // 0 open (pending), 1 closed, 2 processed
    qint64 replyStatus = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    std::optional<QList<TicketMessage>> messages; // none when the reply has no conversation

    QString statusText(const PanelTexts& texts) const;
    QString levelText(const PanelTexts& texts) const;
};
KORVEL_RECORD(Ticket, KORVEL_FIELD(id), KORVEL_FIELD(userId).key("user_id"), KORVEL_FIELD(subject), KORVEL_FIELD(level),
              KORVEL_FIELD(status), KORVEL_FIELD(replyStatus).key("reply_status"),
              KORVEL_FIELD(createdAt).key("created_at"), KORVEL_FIELD(updatedAt).key("updated_at"),
              KORVEL_FIELD(messages).key("message"))

struct KnowledgeItem {
    qint64 id = 0;
    QString category;
    QString title;
    std::optional<qint64> updatedAt;
};
KORVEL_RECORD(KnowledgeItem, KORVEL_FIELD(id).readWith(&safeParseIntRequired),
              KORVEL_FIELD(category).readWith(&textForm), KORVEL_FIELD(title).readWith(&textForm),
              KORVEL_FIELD(updatedAt).key("updated_at").readWith(&safeParseInt))

// Article summaries by category, in the order of the reply.
struct KnowledgeListResponse {
    Map<QString, QList<KnowledgeItem>> categories;

    // Entries whose value is not a list are skipped; "data" that is not an object gives no categories.
    static Map<QString, QList<KnowledgeItem>> readCategories(const Json& value);
};
KORVEL_RECORD(KnowledgeListResponse, KORVEL_FIELD(categories).key("data").readWith(&Self::readCategories))

struct KnowledgeDetail {
    qint64 id = 0;
    QString language;
    QString category;
    QString title;
    QString body; // rich text
    std::optional<qint64> sort;
    std::optional<qint64> show;
    std::optional<qint64> createdAt;
    std::optional<qint64> updatedAt;
};
KORVEL_RECORD(KnowledgeDetail, KORVEL_FIELD(id).readWith(&safeParseIntRequired),
              KORVEL_FIELD(language).readWith(&textForm), KORVEL_FIELD(category).readWith(&textForm),
              KORVEL_FIELD(title).readWith(&textForm), KORVEL_FIELD(body).readWith(&textForm),
              KORVEL_FIELD(sort).readWith(&safeParseInt), KORVEL_FIELD(show).readWith(&safeParseInt),
              KORVEL_FIELD(createdAt).key("created_at").readWith(&safeParseInt),
              KORVEL_FIELD(updatedAt).key("updated_at").readWith(&safeParseInt))

struct KnowledgeDetailResponse {
    KnowledgeDetail detail;
};
KORVEL_RECORD(KnowledgeDetailResponse, KORVEL_FIELD(detail).key("data").required())

} // namespace korvel
