/*
 * Holds the order readers and the status text. The two plan readers differ on bad input: one
 * throws, the other gives no plan.
 */
#include "models/panel_order.h"

namespace korvel {

Plan Order::readPlan(const Json& value)
{
    if (value.is_null()) {
        return Plan{};
    }
    // Throwing here makes the whole order row fail instead of showing a placeholder for malformed
    // data.
    if (!value.is_object()) {
        detail::throwType("Map", value);
    }
    return readRecord<Plan>(value);
}

QString OrderDetail::statusText(const PanelTexts& texts) const
{
    switch (status) {
    case 0:
        return texts.text(PanelText::waitingPayment);
    case 1:
        return texts.text(PanelText::openingService);
    case 2:
        return texts.text(PanelText::canceled);
    case 3:
        return texts.text(PanelText::completed);
    case 4:
        return texts.text(PanelText::deduction);
    default:
        // Codes outside 0 to 4 still get a text.
        return texts.text(PanelText::unknownStatus);
    }
}

std::optional<Plan> OrderDetail::safeParsePlan(const Json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    // Catching the failure here keeps the rest of the order detail readable.
    try {
        return readRecord<Plan>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

KORVEL_RECORD_DEFINE(Order)
KORVEL_RECORD_DEFINE(OrderResponse)
KORVEL_RECORD_DEFINE(OrderDetail)
KORVEL_RECORD_DEFINE(PaymentMethod)

} // namespace korvel
