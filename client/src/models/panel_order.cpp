#include "models/panel_order.h"

#include "models/panel_services.h"

namespace korvel {

Plan Order::readPlan(const Json& value)
{
    if (value.is_null()) {
        Plan placeholder;
        placeholder.name = panelText(PanelText::unknownPlanName);
        return placeholder;
    }
    if (!value.is_object()) {
        detail::throwType("Map", value);
    }
    return readRecord<Plan>(value);
}

QString OrderDetail::statusText() const
{
    switch (status) {
    case 0: return panelText(PanelText::waitingPayment);
    case 1: return panelText(PanelText::openingService);
    case 2: return panelText(PanelText::canceled);
    case 3: return panelText(PanelText::completed);
    case 4: return panelText(PanelText::deduction);
    default: return panelText(PanelText::unknownStatus);
    }
}

std::optional<Plan> OrderDetail::safeParsePlan(const Json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    try {
        return readRecord<Plan>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace korvel
