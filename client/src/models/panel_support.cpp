#include "models/panel_support.h"

#include "models/panel_services.h"

namespace korvel {

QString Ticket::statusText() const
{
    switch (status) {
    case 0: return panelText(PanelText::ticketStatusPending);
    case 1: return panelText(PanelText::ticketStatusClosed);
    case 2: return panelText(PanelText::ticketStatusProcessed);
    default: return panelText(PanelText::unknown);
    }
}

QString Ticket::levelText() const
{
    switch (level) {
    case 0: return panelText(PanelText::low);
    case 1: return panelText(PanelText::medium);
    case 2: return panelText(PanelText::high);
    default: return panelText(PanelText::unknown);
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
            out.insert(qstr(it.key()), readValue<QList<KnowledgeItem>>(*it));
        }
    }
    return out;
}

} // namespace korvel
