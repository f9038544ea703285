/*
 * Turns the panel's JSON for plans, billing options, plan details and coupons into records, and
 * works out the prices and discounts shown from them. The integer readers at the top are named as
 * readers in the header's field tables, while a billing option is read by hand because its fields
 * default from one another. A plan detail reaches its options through readBillingOptions. Nothing
 * here keeps state between calls.
 */
#include "models/panel_plan.h"

#include <cmath>

namespace korvel {

std::optional<qint64> Plan::safeIntFromJson(const Json& value)
{
    // safeParseInt gives none for a boolean, so booleans have to be caught before it.
    return value.is_boolean() ? std::optional<qint64>(value.get<bool>() ? 1 : 0) : safeParseInt(value);
}

qint64 Plan::safeIntFromJsonRequired(const Json& value) { return safeIntFromJson(value).value_or(0); }

qint64 Plan::boolToInt(const Json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return value.is_number() ? detail::readInteger(value) : 0;
}

PlanBillingOption PlanBillingOption::fromJson(const Json& map)
{
    PlanBillingOption out;
    // Read first, since months and the period type fall back to it: a quantity of 3 alone gives 3
    // months and "tessiv_q_3".
    out.quantity = Plan::safeIntFromJson(jsonAt(map, "quantity")).value_or(1);
    if (const Json& unit = jsonAt(map, "unit_time"); !unit.is_null()) {
        out.billingUnit = textForm(unit);
    }
    out.price = Plan::safeIntFromJsonRequired(jsonAt(map, "price"));
    out.listPrice = Plan::safeIntFromJson(jsonAt(map, "list_price"));
    out.months = Plan::safeIntFromJson(jsonAt(map, "months")).value_or(out.quantity);
    const Json& type = jsonAt(map, "type");
    out.periodType = type.is_null() ? tessivQuantityToPeriodType(out.quantity) : textForm(type);

    const Json& percent = jsonAt(map, "tier_discount_off_percent");
    // Text counts when the whole of it parses as a number; otherwise the discount stays unset for
    // the price fallback below.
    if (percent.is_number()) {
        out.discountOffPercent = percent.get<double>();
    } else if (!percent.is_null()) {
        bool ok = false;
        const double v = textForm(percent).toDouble(&ok);
        if (ok) {
            out.discountOffPercent = v;
        }
    }
    // A discount the panel sent wins, even 0, as the test is for presence. A list price of 3000
    // and a price of 2400 give 20.
    if (!out.discountOffPercent && out.listPrice) {
        out.discountOffPercent = tierDiscountOffPercentFromPrices(*out.listPrice, out.price);
    }
    return out;
}

PlanDetail PlanDetail::fromJson(const Json& map)
{
    try {
        // One failing field drops the whole detail, so the caller sees defaults with id 0 and not
        // a half-filled record.
        return readRecord<PlanDetail>(map);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QList<PlanBillingOption>> PlanDetail::readBillingOptions(const Json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    QList<PlanBillingOption> out;
    for (const Json& element : value) {
        if (element.is_object()) {
            // Also drops options whose price is missing or unreadable, since those read as 0.
            if (auto option = PlanBillingOption::fromJson(element); option.price > 0) {
                out.append(std::move(option));
            }
        }
    }
    return out.isEmpty() ? std::nullopt : std::optional(out);
}

Coupon Coupon::fromJson(const Json& map)
{
    // Coupon has no field for this key, so its shape is checked here, ahead of the record's own
    // fields.
    if (const Json& ids = jsonAt(map, "limit_plan_ids"); !ids.is_null() && !ids.is_array()) {
        detail::throwType("List", ids);
    }
    return readRecord<Coupon>(map);
}

qint64 Coupon::calculateDiscountedPrice(qint64 price) const
{
    qint64 result;
    if (type == 1) {
        result = price - value;
    } else if (type == 2) {
        // Rounded to the nearest cent: 999 with 15 percent off is 849.15, so 849.
        result = static_cast<qint64>(std::round(static_cast<double>(price) * static_cast<double>(100 - value) / 100.0));
    } else {
        return price;
    }
    // 500 cents off a price of 300 gives -200, returned as 0.
    return std::max<qint64>(result, 0);
}

QString Coupon::getDiscountDescription(const PanelTexts& texts) const
{
    if (type == 1) {
        return QLatin1Char('-') + texts.currency() + QString::number(static_cast<double>(value) / 100.0, 'f', 2);
    }
    if (type == 2) {
        // Tenths of the full price: 15 percent off leaves 8.5, while 20 percent off leaves 8,
        // written without a decimal.
        const double paid = static_cast<double>(100 - value) / 10.0;
        const QString digits =
            paid == std::trunc(paid) ? QString::number(static_cast<qint64>(paid)) : QString::number(paid, 'f', 1);
        return digits + QStringLiteral("折");
    }
    return QString();
}

QString tessivQuantityToPeriodType(qint64 quantity) { return QStringLiteral("tessiv_q_") + QString::number(quantity); }

std::optional<double> tierDiscountOffPercentFromPrices(qint64 listPrice, qint64 price)
{
    // Also keeps the division below away from zero.
    if (listPrice <= 0 || price >= listPrice) {
        return std::nullopt;
    }
    const double percent = static_cast<double>(listPrice - price) / static_cast<double>(listPrice) * 100.0;
    // Rounds by way of text: 3000 against 2000 is 33.333..., which becomes 33.33.
    return QString::number(percent, 'f', 2).toDouble();
}

KORVEL_RECORD_DEFINE(Plan)
KORVEL_RECORD_DEFINE(PlanResponse)
KORVEL_RECORD_DEFINE(PlanBillingOption)
KORVEL_RECORD_DEFINE(PlanDetail)
KORVEL_RECORD_DEFINE(Coupon)

} // namespace korvel
