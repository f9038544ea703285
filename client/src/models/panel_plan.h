#pragma once

// The panel's sale offer: plan rows in the classic panel's shape, the plan detail with the Tessiv panel's billing
// options, and coupons. Prices are in cents; a price of none means the plan is not sold for that period. The
// traffic allowance counts gigabytes on the classic panel and bytes on the Tessiv panel, 0 meaning unlimited.

#include "base/record.h"
#include "models/panel_services.h"
#include "models/panel_values.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel {

struct Plan {
    qint64 id = 0;
    qint64 groupId = 0;
    std::optional<qint64> transferEnable;
    std::optional<qint64> deviceLimit;
    QString name;
    std::optional<qint64> speedLimit;
    qint64 show = 0; // 1 when the panel lists the plan
    std::optional<qint64> sort;
    qint64 renew = 0; // 1 when the plan may be renewed
    std::optional<QString> contentText;
    std::optional<qint64> monthPrice;
    std::optional<qint64> quarterPrice;
    std::optional<qint64> halfYearPrice;
    std::optional<qint64> yearPrice;
    std::optional<qint64> twoYearPrice;
    std::optional<qint64> threeYearPrice;
    std::optional<qint64> onetimePrice;
    std::optional<qint64> resetPrice;
    std::optional<qint64> trafficResetMethod;
    std::optional<qint64> capacityLimit;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // safeParseInt, and booleans as 1 or 0.
    static std::optional<qint64> safeIntFromJson(const Json& value);
    static qint64 safeIntFromJsonRequired(const Json& value);
    // Booleans as 1 or 0, numbers truncated, anything else (text included) 0.
    static qint64 boolToInt(const Json& value);
    static Json intToBool(const qint64& value) { return Json(value != 0); }
};
KORVEL_RECORD(Plan, KORVEL_FIELD(id).readWith(&Self::safeIntFromJsonRequired),
              KORVEL_FIELD(groupId).key("group_id").readWith(&Self::safeIntFromJsonRequired),
              KORVEL_FIELD(transferEnable).key("transfer_enable").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(deviceLimit).key("device_limit").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(name).required(),
              KORVEL_FIELD(speedLimit).key("speed_limit").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(show).readWith(&Self::boolToInt).writeWith(&Self::intToBool),
              KORVEL_FIELD(sort).readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(renew).readWith(&Self::boolToInt).writeWith(&Self::intToBool),
              KORVEL_FIELD(contentText).key("content"),
              KORVEL_FIELD(monthPrice).key("month_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(quarterPrice).key("quarter_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(halfYearPrice).key("half_year_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(yearPrice).key("year_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(twoYearPrice).key("two_year_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(threeYearPrice).key("three_year_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(onetimePrice).key("onetime_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(resetPrice).key("reset_price").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(trafficResetMethod).key("reset_traffic_method").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(capacityLimit).key("capacity_limit").readWith(&Self::safeIntFromJson),
              KORVEL_FIELD(createdAt).key("created_at").readWith(&Self::safeIntFromJsonRequired),
              KORVEL_FIELD(updatedAt).key("updated_at").readWith(&Self::safeIntFromJsonRequired))

struct PlanResponse {
    QList<Plan> plans;
};
KORVEL_RECORD(PlanResponse, KORVEL_FIELD(plans).key("data").required())

// One quantity tier of a Tessiv plan.
struct PlanBillingOption {
    qint64 quantity = 1;
    QString billingUnit = QStringLiteral("Month");
    qint64 price = 0;
    std::optional<qint64> listPrice;
    qint64 months = 1;
    QString periodType;
    std::optional<double> discountOffPercent;

    // The only reader: missing values follow from the others (months and the period type from quantity, the
    // discount from the list price).
    static PlanBillingOption fromJson(const Json& map);
};
KORVEL_RECORD(PlanBillingOption, KORVEL_FIELD(quantity).noJson(), KORVEL_FIELD(billingUnit).noJson(),
              KORVEL_FIELD(price).noJson(), KORVEL_FIELD(listPrice).noJson(), KORVEL_FIELD(months).noJson(),
              KORVEL_FIELD(periodType).noJson(), KORVEL_FIELD(discountOffPercent).noJson())

// One plan as the plan detail page shows it.
struct PlanDetail {
    qint64 id = 0;
    qint64 transferEnable = 0;
    std::optional<qint64> deviceLimit;
    QString planName;
    std::optional<qint64> speedLimit;
    std::optional<QString> contentText;
    std::optional<qint64> monthPrice;
    std::optional<qint64> quarterPrice;
    std::optional<qint64> halfYearPrice;
    std::optional<qint64> yearPrice;
    std::optional<qint64> twoYearPrice;
    std::optional<qint64> threeYearPrice;
    std::optional<qint64> onetimePrice;
    std::optional<qint64> resetPrice;
    std::optional<QString> trafficResetMethod; // text here, an integer in Plan
    std::optional<qint64> capacityLimit;
    std::optional<qint64> unitPrice;                        // the Tessiv price of one billing unit
    std::optional<QString> billingUnit;                     // the Tessiv billing unit
    std::optional<QList<PlanBillingOption>> billingOptions; // none when no option has a price

    // Never fails: anything unreadable gives the empty detail.
    static PlanDetail fromJson(const Json& map);

    static std::optional<QList<PlanBillingOption>> readBillingOptions(const Json& value);
};
KORVEL_RECORD(PlanDetail, KORVEL_FIELD(id).readWith(&Plan::safeIntFromJsonRequired),
              KORVEL_FIELD(transferEnable).key("transfer_enable").readWith(&Plan::safeIntFromJsonRequired),
              KORVEL_FIELD(deviceLimit).key("device_limit").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(planName).key("name").readWith(&textForm),
              KORVEL_FIELD(speedLimit).key("speed_limit").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(contentText).key("content").readWith(&safeParseString),
              KORVEL_FIELD(monthPrice).key("month_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(quarterPrice).key("quarter_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(halfYearPrice).key("half_year_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(yearPrice).key("year_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(twoYearPrice).key("two_year_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(threeYearPrice).key("three_year_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(onetimePrice).key("onetime_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(resetPrice).key("reset_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(trafficResetMethod).key("reset_traffic_method").readWith(&safeParseString),
              KORVEL_FIELD(capacityLimit).key("capacity_limit").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(unitPrice).key("unit_price").readWith(&Plan::safeIntFromJson),
              KORVEL_FIELD(billingUnit).key("unit_time").readWith(&safeParseString),
              KORVEL_FIELD(billingOptions).key("billing_options").readWith(&Self::readBillingOptions))

// The result of checking a coupon code.
struct Coupon {
    QString couponCode;
    QString couponName;
    qint64 type = 0;  // 1 a fixed amount off, 2 a percentage off
    qint64 value = 0; // cents off for type 1, percent off for type 2

    // Fails only when "limit_plan_ids" is neither a list nor null.
    static Coupon fromJson(const Json& map);

    // The price after the coupon, never below 0; another type leaves the price as it is.
    qint64 calculateDiscountedPrice(qint64 price) const;
    // "-¥5.00" (the panel's currency symbol) for type 1, "8.5折" (the fraction of the full price paid) for type 2,
    // "" otherwise; not localised.
    QString getDiscountDescription(const PanelTexts& texts) const;
};
KORVEL_RECORD(Coupon, KORVEL_FIELD(couponCode).key("code").readWith(&textForm),
              KORVEL_FIELD(couponName).key("name").readWith(&textForm),
              KORVEL_FIELD(type).readWith(&Plan::safeIntFromJsonRequired),
              KORVEL_FIELD(value).readWith(&Plan::safeIntFromJsonRequired))

// Tessiv billing helpers the plan records and the Tessiv conversion share.
// "tessiv_q_" followed by the quantity.
QString tessivQuantityToPeriodType(qint64 quantity);
// (listPrice - price) / listPrice x 100 to two decimals when listPrice > 0 and price < listPrice, else none.
std::optional<double> tierDiscountOffPercentFromPrices(qint64 listPrice, qint64 price);

} // namespace korvel
