#pragma once

// The panel's orders and payment methods. Order rows are read strictly (a number sent as text fails the row);
// the order detail and payment methods tolerantly. Amounts are in cents, times in Unix seconds, status and type
// values the panel's integer codes.

#include "base/record.h"
#include "models/panel_plan.h"
#include "models/panel_services.h"
#include "models/panel_values.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel {

struct Order {
    std::optional<qint64> inviteUserId;
    qint64 planId = 0;
    std::optional<qint64> couponId;
    std::optional<qint64> paymentId;
    qint64 type = 0;
    QString period;
    QString tradeNo;
    std::optional<QString> callbackNo;
    qint64 totalAmount = 0;
    std::optional<qint64> handlingAmount;
    std::optional<qint64> discountAmount;
    std::optional<qint64> surplusAmount;
    std::optional<qint64> refundAmount;
    std::optional<qint64> balanceAmount;
    std::optional<QList<qint64>> surplusOrderIds;
    qint64 status = 0;
    qint64 commissionStatus = 0;
    qint64 commissionBalance = 0;
    std::optional<qint64> actualCommissionBalance;
    std::optional<qint64> paidAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    Plan plan;

    // An object by the plan reader (its failure fails the row), null a placeholder without name (shown as the
    // unknownPlanName text, PanelTexts::planName), anything else a type error.
    static Plan readPlan(const Json& value);
};
KORVEL_RECORD(Order, KORVEL_FIELD(inviteUserId).key("invite_user_id"), KORVEL_FIELD(planId).key("plan_id"),
              KORVEL_FIELD(couponId).key("coupon_id"), KORVEL_FIELD(paymentId).key("payment_id"), KORVEL_FIELD(type),
              KORVEL_FIELD(period), KORVEL_FIELD(tradeNo).key("trade_no"), KORVEL_FIELD(callbackNo).key("callback_no"),
              KORVEL_FIELD(totalAmount).key("total_amount"), KORVEL_FIELD(handlingAmount).key("handling_amount"),
              KORVEL_FIELD(discountAmount).key("discount_amount"), KORVEL_FIELD(surplusAmount).key("surplus_amount"),
              KORVEL_FIELD(refundAmount).key("refund_amount"), KORVEL_FIELD(balanceAmount).key("balance_amount"),
              KORVEL_FIELD(surplusOrderIds).key("surplus_order_ids"), KORVEL_FIELD(status),
              KORVEL_FIELD(commissionStatus).key("commission_status"),
              KORVEL_FIELD(commissionBalance).key("commission_balance"),
              KORVEL_FIELD(actualCommissionBalance).key("actual_commission_balance"),
              KORVEL_FIELD(paidAt).key("paid_at"), KORVEL_FIELD(createdAt).key("created_at"),
              KORVEL_FIELD(updatedAt).key("updated_at"), KORVEL_FIELD(plan).readWith(&Self::readPlan))

struct OrderResponse {
    QList<Order> data;
};
KORVEL_RECORD(OrderResponse, KORVEL_FIELD(data).required())

// One order as the payment screen shows it.
struct OrderDetail {
    qint64 id = 0;
    std::optional<qint64> inviteUserId;
    qint64 userId = 0;
    qint64 planId = 0;
    std::optional<qint64> couponId;
    std::optional<qint64> paymentId;
    qint64 type = 0;
    QString period;
    QString tradeNo;
    std::optional<QString> callbackNo;
    qint64 totalAmount = 0;
    std::optional<qint64> handlingAmount;
    std::optional<qint64> discountAmount;
    std::optional<qint64> surplusAmount;
    std::optional<qint64> refundAmount;
    std::optional<qint64> balanceAmount;
    std::optional<QList<qint64>> surplusOrderIds;
    qint64 status = 0;
    qint64 commissionStatus = 0;
    qint64 commissionBalance = 0;
    std::optional<qint64> actualCommissionBalance;
    std::optional<qint64> paidAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    std::optional<Plan> plan;
    qint64 tryOutPlanId = 0;
    std::optional<QString> paymentMethod;
    std::optional<QString> paymentUrl;

    // The localised name of status: waiting payment, opening service, canceled, completed, deduction (0 to 4).
    QString statusText(const PanelTexts& texts) const;

    // A plan that does not read leaves the field empty.
    static std::optional<Plan> safeParsePlan(const Json& value);
};
KORVEL_RECORD(OrderDetail, KORVEL_FIELD(id).readWith(&safeParseIntRequired),
              KORVEL_FIELD(inviteUserId).key("invite_user_id").readWith(&safeParseInt),
              KORVEL_FIELD(userId).key("user_id").readWith(&safeParseIntRequired),
              KORVEL_FIELD(planId).key("plan_id").readWith(&safeParseIntRequired),
              KORVEL_FIELD(couponId).key("coupon_id").readWith(&safeParseInt),
              KORVEL_FIELD(paymentId).key("payment_id").readWith(&safeParseInt),
              KORVEL_FIELD(type).readWith(&safeParseIntRequired), KORVEL_FIELD(period),
              KORVEL_FIELD(tradeNo).key("trade_no"),
              KORVEL_FIELD(callbackNo).key("callback_no").readWith(&safeParseString),
              KORVEL_FIELD(totalAmount).key("total_amount").readWith(&safeParseIntRequired),
              KORVEL_FIELD(handlingAmount).key("handling_amount").readWith(&safeParseInt),
              KORVEL_FIELD(discountAmount).key("discount_amount").readWith(&safeParseInt),
              KORVEL_FIELD(surplusAmount).key("surplus_amount").readWith(&safeParseInt),
              KORVEL_FIELD(refundAmount).key("refund_amount").readWith(&safeParseInt),
              KORVEL_FIELD(balanceAmount).key("balance_amount").readWith(&safeParseInt),
              KORVEL_FIELD(surplusOrderIds).key("surplus_order_ids").readWith(&safeParseIntList),
              KORVEL_FIELD(status).readWith(&safeParseIntRequired),
              KORVEL_FIELD(commissionStatus).key("commission_status").readWith(&safeParseIntRequired),
              KORVEL_FIELD(commissionBalance).key("commission_balance").readWith(&safeParseIntRequired),
              KORVEL_FIELD(actualCommissionBalance).key("actual_commission_balance").readWith(&safeParseInt),
              KORVEL_FIELD(paidAt).key("paid_at").readWith(&safeParseInt),
              KORVEL_FIELD(createdAt).key("created_at").readWith(&safeParseIntRequired),
              KORVEL_FIELD(updatedAt).key("updated_at").readWith(&safeParseIntRequired),
              KORVEL_FIELD(plan).readWith(&Self::safeParsePlan),
              KORVEL_FIELD(tryOutPlanId).key("try_out_plan_id").readWith(&safeParseIntRequired),
              KORVEL_FIELD(paymentMethod).key("payment_method").readWith(&safeParseString),
              KORVEL_FIELD(paymentUrl).key("payment_url").readWith(&safeParseString))

// One way to pay, with its handling fee.
struct PaymentMethod {
    qint64 id = 0;
    QString name;
    QString payment; // the panel's name of the payment channel
    std::optional<QString> icon;
    std::optional<QString> handlingFeeFixed;   // cents, as text
    std::optional<QString> handlingFeePercent; // percent of the amount, as text, possibly with a fraction
};
KORVEL_RECORD(PaymentMethod, KORVEL_FIELD(id).readWith(&safeParseIntRequired), KORVEL_FIELD(name),
              KORVEL_FIELD(payment), KORVEL_FIELD(icon).readWith(&safeParseString),
              KORVEL_FIELD(handlingFeeFixed).key("handling_fee_fixed").readWith(&safeParseString),
              KORVEL_FIELD(handlingFeePercent).key("handling_fee_percent").readWith(&safeParseString))

} // namespace korvel
