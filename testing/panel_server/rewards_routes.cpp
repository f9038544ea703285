/*
 * Gives the knowledge, referral and usage operations their path in the panel's family, and uses
 * that path both to queue replies and to find recorded requests. The caller supplies the complete
 * reply, envelope included.
 */
#include "panel_server/rewards_routes.h"

namespace korvel::standin {

QString rewardsPath(PanelKind kind, RewardsRoute route)
{
    const bool tessiv = kind == PanelKind::tessiv;
    const auto pick = [tessiv](const char* classic, const char* t) {
        return QString::fromLatin1(tessiv ? t : classic);
    };
    switch (route) {
    case RewardsRoute::knowledgeList:
        return pick("/user/knowledge/fetch", "public/document/list");
    case RewardsRoute::knowledgeDetail:
        // The classic list and detail share one path, so their replies come from one queue and
        // must be queued in request order.
        return pick("/user/knowledge/fetch", "public/document/detail");
    case RewardsRoute::inviteCodes:
        return pick("/user/invite/fetch", "public/user/info");
    case RewardsRoute::createInviteCode:
        // On Tessiv, listing and creating codes both go to the user info path, which the account
        // routes' "info" uses as well.
        return pick("/user/invite/save", "public/user/info");
    case RewardsRoute::affiliateCount:
        // The only empty path in the table. apiPath would turn it into the bare "/api/v1/", so
        // check for it before scripting this operation on a classic panel.
        return pick("", "public/user/affiliate/count");
    case RewardsRoute::commission:
        return pick("/user/invite/details", "public/user/commission_log");
    case RewardsRoute::trafficLog:
        return pick("/user/stat/getTrafficLog", "public/user/traffic_stats");
    case RewardsRoute::giftCard:
        return pick("/user/redeemgiftcard", "public/user/redeemgiftcard");
    case RewardsRoute::xboardGiftCard:
        return pick("/user/gift-card/redeem", "public/user/gift-card/redeem");
    }
    return {};
}

void serveRewards(PanelServer& panel, RewardsRoute route, HttpReply reply)
{
    panel.enqueueApi(rewardsPath(panel.kind(), route), std::move(reply));
}

QList<HttpRequest> rewardsRequests(const PanelServer& panel, RewardsRoute route)
{
    return panel.apiRequests(rewardsPath(panel.kind(), route));
}

} // namespace korvel::standin
