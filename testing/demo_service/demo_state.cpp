/*
 * Finds an order or ticket by scanning its list; the pointer, null without a match, holds until
 * that list is changed.
 */
#include "demo_service/demo_state.h"

namespace korvel::demo {

DemoOrder* DemoState::findOrder(const QString& tradeNo)
{
    for (DemoOrder& order : orders) {
        if (order.tradeNo == tradeNo) {
            return &order;
        }
    }
    return nullptr;
}

DemoTicket* DemoState::findTicket(qint64 id)
{
    for (DemoTicket& ticket : tickets) {
        if (ticket.id == id) {
            return &ticket;
        }
    }
    return nullptr;
}

} // namespace korvel::demo
