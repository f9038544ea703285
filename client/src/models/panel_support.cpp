/*
 * Maps a ticket's numbers to display texts and groups knowledge articles by category. The ticket
 * texts come from the PanelTexts the caller passes in, so a ticket itself holds just numbers;
 * readCategories is the reader the field table names for "data".
 */
#include "models/panel_support.h"

namespace korvel {

QString Ticket::statusText(const PanelTexts& texts) const
{
    switch (status) {
    case 0:
        return texts.text(PanelText::ticketStatusPending);
    case 1:
        return texts.text(PanelText::ticketStatusClosed);
    case 2:
        return texts.text(PanelText::ticketStatusProcessed);
    // A number outside 0 to 2 shows as unknown and does not fail.
    default:
        return texts.text(PanelText::unknown);
    }
}

QString Ticket::levelText(const PanelTexts& texts) const
{
    switch (level) {
    case 0:
        return texts.text(PanelText::low);
    case 1:
        return texts.text(PanelText::medium);
    case 2:
        return texts.text(PanelText::high);
    default:
        return texts.text(PanelText::unknown);
    }
}

Map<QString, QList<KnowledgeItem>> KnowledgeListResponse::readCategories(const Json& value)
{
    Map<QString, QList<KnowledgeItem>> out;
    if (!value.is_object()) {
        return out;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it->is_array()) {
            // A category with an empty list is still kept.
            out.insert(qstr(it.key()), readValue<QList<KnowledgeItem>>(*it));
        }
    }
    return out;
}

KORVEL_RECORD_DEFINE(TicketMessage)
KORVEL_RECORD_DEFINE(Ticket)
KORVEL_RECORD_DEFINE(KnowledgeItem)
KORVEL_RECORD_DEFINE(KnowledgeListResponse)
KORVEL_RECORD_DEFINE(KnowledgeDetail)
KORVEL_RECORD_DEFINE(KnowledgeDetailResponse)

} // namespace korvel
