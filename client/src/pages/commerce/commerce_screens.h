#pragma once

// The commerce screens: plans, plan detail and prices, checkout, payment, orders, balance top-up, traffic, invites and gift cards.

#include "pages/screen/screen_context.h"

#include <QString>

namespace korvel::commerce {

// The views other screens open in place (the account tab's side sheets and its gift-card entry).
inline const QString kOrdersView = QStringLiteral("orders");
inline const QString kBalanceRechargeView = QStringLiteral("balanceRecharge");
inline const QString kTrafficDetailView = QStringLiteral("trafficDetail");
inline const QString kInviteCodeView = QStringLiteral("inviteCode");
// Null when the remote configuration offers no gift cards.
inline const QString kGiftCardView = QStringLiteral("giftCard");

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::commerce
