#pragma once

// The commerce screens: plans, plan detail and prices, checkout, payment, orders, balance top-up, traffic, invites and gift cards.

#include "pages/screen/screen_context.h"

#include <QString>

namespace korvel::commerce {

// The views other screens open in place (the account tab's side sheets and its gift-card entry).
inline constexpr screen::ViewName kOrdersView = screen::ViewName::orders;
inline constexpr screen::ViewName kBalanceRechargeView = screen::ViewName::balanceRecharge;
inline constexpr screen::ViewName kTrafficDetailView = screen::ViewName::trafficDetail;
inline constexpr screen::ViewName kInviteCodeView = screen::ViewName::inviteCode;
// Null when the remote configuration offers no gift cards.
inline constexpr screen::ViewName kGiftCardView = screen::ViewName::giftCard;

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::commerce
