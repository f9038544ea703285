#pragma once

// The names of the commerce screens' routes and the arguments their pages take.

#include "models/panel_plan.h"
#include "navigation/route_name.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

namespace korvel::commerce {

namespace routes {
inline const navigation::RouteName planDetail{QStringLiteral("/plan_detail")};
inline const navigation::RouteName payment{QStringLiteral("/payment")};
inline const navigation::RouteName paymentWebView{QStringLiteral("/payment_web_view")};
inline const navigation::RouteName orders{QStringLiteral("/orders")};
inline const navigation::RouteName balanceRecharge{QStringLiteral("/balance_recharge")};
inline const navigation::RouteName trafficDetail{QStringLiteral("/traffic_detail")};
inline const navigation::RouteName inviteCode{QStringLiteral("/invite_code")};
inline const navigation::RouteName giftCard{QStringLiteral("/gift_card")};
} // namespace routes

// The in-app payment page: the address and the order it pays.
struct PaymentWebViewArgs {
    QUrl url;
    QString tradeNo;
};

// The plan detail page: the plan and the period to preselect (empty: none).
struct PlanDetailArgs {
    PlanDetail plan;
    QString periodType;
    qint64 periodMonths = 0;
};

} // namespace korvel::commerce

Q_DECLARE_METATYPE(korvel::commerce::PlanDetailArgs)
Q_DECLARE_METATYPE(korvel::commerce::PaymentWebViewArgs)
