#pragma once

// The stand-in panels' paths of the knowledge centre, referral and usage operations in either family, so that one
// test scripts both families alike.

#include "panel_server/panel_server.h"

namespace korvel::standin {

enum class RewardsRoute {
    knowledgeList,
    knowledgeDetail,
    inviteCodes,
    createInviteCode,
    affiliateCount,
    commission,
    trafficLog,
    giftCard,
    xboardGiftCard,
};

// The API path of the operation in the server's family; the empty text where that family has no such route (the
// Tessiv panel keeps no invite-code or affiliate routes of the classic kind, and the other way round).
QString rewardsPath(PanelKind kind, RewardsRoute route);

// Queues a reply for the next request of the operation.
void serveRewards(PanelServer& panel, RewardsRoute route, HttpReply reply);
QList<HttpRequest> rewardsRequests(const PanelServer& panel, RewardsRoute route);

} // namespace korvel::standin
