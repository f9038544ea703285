#pragma once

// The names of the commerce screens' routes and the arguments their pages take.

#include "models/panel_plan.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

namespace korvel::commerce {

namespace routes {
inline const QString planDetail = QStringLiteral("/plan_detail");
inline const QString payment = QStringLiteral("/payment");
inline const QString paymentWebView = QStringLiteral("/payment_web_view");
inline const QString orders = QStringLiteral("/orders");
inline const QString balanceRecharge = QStringLiteral("/balance_recharge");
inline const QString trafficDetail = QStringLiteral("/traffic_detail");
inline const QString inviteCode = QStringLiteral("/invite_code");
inline const QString giftCard = QStringLiteral("/gift_card");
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
