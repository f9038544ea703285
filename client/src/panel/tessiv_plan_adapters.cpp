// The Tessiv subscribe catalogue turned into classic plans: period prices, billing options, period codes and the
// percent-off figures beside discounted prices.

#include "models/panel_plan.h"
#include "panel/tessiv_adapters.h"

#include <algorithm>
#include <cmath>

namespace korvel::panel {
namespace {

// A number, or a text that reads as one; none otherwise.
std::optional<double> decimalOf(const Json& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        bool ok = false;
        const double d = qstr(value).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) {
            return d;
        }
    }
    return std::nullopt;
}

// Halves round away from zero, so 2.5 becomes 3.
qint64 roundCents(double value) { return static_cast<qint64>(std::llround(value)); }

// Goes through text with two decimals and back, which drops the floating-point tail a subtraction
// can leave.
double twoDecimals(double value) { return QString::number(value, 'f', 2).toDouble(); }

// A null QString means that neither spelling of the key holds a value, while an empty text stays
// empty. Callers test isNull() to tell the two apart.
QString unitTextOf(const Json& row)
{
    const Json& unit = jsonField(row, "unit_time").is_null() ? jsonField(row, "unitTime") : jsonField(row, "unit_time");
    return unit.is_null() ? QString() : jsonValueText(unit);
}

Json intOrNull(const std::optional<qint64>& value) { return value ? Json(*value) : Json(); }

} // namespace

// Matches by substring after lowering the case, so "Year" and "years" both give 12. A null, empty
// or unknown unit counts as one month. The result can be 0, so callers must check it before
// dividing.
int TessivAdapters::monthsPerBillingUnit(const QString& unitTime)
{
    const QString unit = (unitTime.isNull() ? QStringLiteral("Month") : unitTime).trimmed().toLower();
    if (unit.contains(QStringLiteral("year"))) {
        return 12;
    }
    if (unit.contains(QStringLiteral("quarter")) || unit.contains(QStringLiteral("season"))) {
        return 3;
    }
    if (unit.contains(QStringLiteral("month"))) {
        return 1;
    }
    // A week is no whole number of months, and 0 marks that.
    if (unit.contains(QStringLiteral("week"))) {
        return 0;
    }
    return 1;
}

// Keeps the unit's own letter case, unlike monthsPerBillingUnit, because the text is for display.
QString TessivAdapters::unitTimeDisplayKey(const QString& unitTime)
{
    const QString unit = unitTime.trimmed();
    return unit.isEmpty() ? QStringLiteral("Month") : unit;
}

// A lone object is taken as a list of one tier. Entries that are not objects are dropped, and any
// other value gives an empty list, so callers can loop without checks.
QList<Json> TessivAdapters::normalizeDiscountTiers(const Json& value)
{
    QList<Json> tiers;
    if (value.is_array()) {
        for (const Json& tier : value) {
            if (tier.is_object()) {
                tiers.append(tier);
            }
        }
    } else if (value.is_object()) {
        tiers.append(value);
    }
    return tiers;
}

// The figure is the percentage to pay, not the percentage taken off: 85 gives 0.85. Zero, negative
// and unreadable values give none.
std::optional<double> TessivAdapters::subscribeDiscountMultiplier(const Json& tier)
{
    const std::optional<double> percent = decimalOf(jsonField(tier, "discount"));
    if (!percent || *percent <= 0) {
        return std::nullopt;
    }
    return *percent / 100.0;
}

// Prices a period given in months from the price of one billing unit. A monthly price of 1000 over
// 12 months with a tier of quantity 12 and discount 80 gives 1000 * 12 * 0.8 = 9600. A yearly
// price of 10000 gives 20000 for 24 months and none for 6.
std::optional<qint64> TessivAdapters::subscribePriceForMonths(qint64 unitPrice, const Json& discount, int months,
                                                              const QString& unitTime)
{
    if (months < 1) {
        return std::nullopt;
    }
    // Comes before the whole-unit test, so a plan without a price costs 0 for every period, even
    // those its unit could not fill.
    if (unitPrice < 1) {
        return 0;
    }
    const int perUnit = monthsPerBillingUnit(unitTime);
    // A period that is no whole number of billing units is not sold (a yearly plan has no month price).
    if (perUnit > 1 && months % perUnit != 0) {
        return std::nullopt;
    }
    // The perUnit > 1 test also keeps the 0 of a weekly unit out of the division.
    const qint64 units = perUnit > 1 ? months / perUnit : months;
    double multiplier = 1.0;
    for (const Json& tier : normalizeDiscountTiers(discount)) {
        const std::optional<qint64> quantity = ni(jsonField(tier, "quantity"));
        if (!quantity || *quantity < 1) {
            continue;
        }
        // Tier quantities count billing units, not months: on a yearly plan a tier of quantity 2
        // matches 24 months.
        const bool matches = perUnit > 0 ? *quantity * perUnit == months : *quantity == months;
        if (matches) {
            // The first matching tier ends the search, even if its discount is unreadable; the
            // full price then applies.
            multiplier = subscribeDiscountMultiplier(tier).value_or(1.0);
            break;
        }
    }
    return roundCents(static_cast<double>(unitPrice) * static_cast<double>(units) * multiplier);
}

// Turns the share to pay into the share saved: 85 gives 15. At 100 or more nothing is saved, so
// there is no figure to show.
std::optional<double> TessivAdapters::tierDiscountOffPercentFromPayPercent(std::optional<double> payPercent)
{
    if (!payPercent || *payPercent >= 100) {
        return std::nullopt;
    }
    return twoDecimals(100.0 - *payPercent);
}

// Lists what can be bought as quantities of the row's own billing unit: one unit at full price,
// then one option for each usable discount tier. Without a unit price of at least 1 the list is
// empty.
Json TessivAdapters::subscribeBillingOptionsFromRow(const Json& row)
{
    Json options = Json::array();
    const qint64 unitPrice = ni(jsonField(row, "unit_price")).value_or(0);
    if (unitPrice < 1) {
        return options;
    }
    QString unit = unitTextOf(row);
    // Only an absent unit becomes "Month"; an empty text is kept as it is.
    if (unit.isNull()) {
        unit = QStringLiteral("Month");
    }
    const int perUnit = monthsPerBillingUnit(unit);
    const auto addOption = [&](qint64 quantity, qint64 priceCents, std::optional<qint64> listPriceCents,
                               std::optional<double> payPercent) {
        std::optional<double> off = tierDiscountOffPercentFromPayPercent(payPercent);
        if (!off && listPriceCents && priceCents < *listPriceCents) {
            off = tierDiscountOffPercentFromPrices(*listPriceCents, priceCents);
        }
        Json option = Json::object();
        option["quantity"] = quantity;
        option["unit_time"] = jsonFrom(unit);
        option["price"] = priceCents;
        // The optional figures are left out when there is no value, not written as null, so a
        // reader must check for the key.
        if (listPriceCents) {
            option["list_price"] = *listPriceCents;
        }
        if (payPercent) {
            option["discount_percent"] = *payPercent;
        }
        if (off) {
            option["tier_discount_off_percent"] = *off;
        }
        // For a yearly unit a quantity of 2 becomes 24 months.
        option["months"] = perUnit >= 1 ? quantity * perUnit : quantity;
        option["type"] = jsonFrom(tessivQuantityToPeriodType(quantity));
        options.push_back(option);
    };
    // A plan sold by the minute gets no single-unit option, so for it a tier of quantity 1 is let
    // through below.
    const bool hasBase = !unit.toLower().contains(QStringLiteral("minute"));
    if (hasBase) {
        addOption(1, unitPrice, std::nullopt, std::nullopt);
    }
    for (const Json& tier : normalizeDiscountTiers(jsonField(row, "discount"))) {
        const std::optional<qint64> quantity = ni(jsonField(tier, "quantity"));
        // With the base option in place, a tier of quantity 1 is skipped; otherwise the same
        // quantity would appear twice.
        if (!quantity || *quantity < 1 || (*quantity == 1 && hasBase)) {
            continue;
        }
        const std::optional<double> pay = decimalOf(jsonField(tier, "discount"));
        const double full = static_cast<double>(unitPrice) * static_cast<double>(*quantity);
        // With a unit price of 990, quantity 3 and 90 to pay, the full price is 2970 and the
        // option costs 2673, with 2970 as its list price. A missing or non-positive percentage
        // charges the full price.
        const qint64 price = roundCents(full * (pay && *pay > 0 ? *pay / 100.0 : 1.0));
        std::optional<qint64> list;
        if (pay && *pay < 100) {
            list = roundCents(full);
        }
        addOption(*quantity, price, list, pay);
    }
    // Tiers may arrive in any order. Sorting by quantity puts the single-unit option first when
    // there is one.
    std::stable_sort(options.begin(), options.end(), [](const Json& a, const Json& b) {
        return a["quantity"].get<qint64>() < b["quantity"].get<qint64>();
    });
    return options;
}

// Some keys are written only when they have a usable value (unit_price, unit_time,
// billing_options). The others are always present, with null, 0 or an empty text where the row
// says nothing.
Json TessivAdapters::subscribeRowToLegacyPlanJson(const Json& row)
{
    const qint64 unitPrice = ni(jsonField(row, "unit_price")).value_or(0);
    const QString unit = unitTextOf(row);
    const Json& discount = jsonField(row, "discount");
    Json plan = Json::object();
    plan["id"] = ni(jsonField(row, "id")).value_or(0);
    plan["group_id"] = ni(jsonField(row, "node_group_id")).value_or(0);
    if (unitPrice >= 1) {
        plan["unit_price"] = unitPrice;
    }
    // An absent unit is not written, though the prices below are still worked out as monthly.
    if (!unit.isEmpty()) {
        plan["unit_time"] = jsonFrom(unit);
    }
    if (const Json options = subscribeBillingOptionsFromRow(row); !options.empty()) {
        plan["billing_options"] = options;
    }
    plan["transfer_enable"] = intOrNull(ni(jsonField(row, "traffic")));
    plan["device_limit"] = intOrNull(ni(jsonField(row, "device_limit")));
    plan["name"] = jsonField(row, "name").is_null() ? Json("") : jsonFrom(jsonValueText(jsonField(row, "name")));
    plan["speed_limit"] = intOrNull(ni(jsonField(row, "speed_limit")));
    plan["show"] = truthy(jsonField(row, "show"));
    plan["sort"] = ni(jsonField(row, "sort")).value_or(0);
    plan["renew"] = truthy(jsonField(row, "sell"));
    plan["content"] =
        jsonField(row, "description").is_null() ? Json() : jsonFrom(jsonValueText(jsonField(row, "description")));
    const std::pair<const char*, int> periods[] = {{"month_price", 1},     {"quarter_price", 3},
                                                   {"half_year_price", 6}, {"year_price", 12},
                                                   {"two_year_price", 24}, {"three_year_price", 36}};
    // A period the unit cannot fill becomes null. A yearly plan gets prices for 12, 24 and 36
    // months and null for 1, 3 and 6.
    for (const auto& [key, months] : periods) {
        plan[key] = intOrNull(subscribePriceForMonths(unitPrice, discount, months, unit));
    }
    plan["onetime_price"] = nullptr;
    const std::optional<qint64> reset = ni(jsonField(row, "replacement"));
    // A reset price of 0 is treated as none and becomes null.
    plan["reset_price"] = reset && *reset >= 1 ? Json(*reset) : Json();
    plan["reset_traffic_method"] = nullptr;
    const std::optional<qint64> stock = ni(jsonField(row, "inventory"));
    // Unlike the reset price, 0 is kept here, so an empty stock stays distinct from null, which
    // stands for a negative or missing figure.
    plan["capacity_limit"] = stock && *stock >= 0 ? Json(*stock) : Json();
    plan["created_at"] = ni(jsonField(row, "created_at")).value_or(0);
    plan["updated_at"] = ni(jsonField(row, "updated_at")).value_or(0);
    return plan;
}

// Rows without a true "show" are left out. The rest are ordered by "sort", lowest first, and ties
// keep the catalogue's order. A catalogue that is not an array gives an empty list.
Json TessivAdapters::subscribeCatalogToLegacyPlans(const Json& rows)
{
    Json plans = Json::array();
    if (!rows.is_array()) {
        return plans;
    }
    for (const Json& row : rows) {
        if (row.is_object() && truthy(jsonField(row, "show"))) {
            plans.push_back(subscribeRowToLegacyPlanJson(row));
        }
    }
    std::stable_sort(plans.begin(), plans.end(), [](const Json& a, const Json& b) {
        return ni(a["sort"]).value_or(0) < ni(b["sort"]).value_or(0);
    });
    return plans;
}

// Looks at "show" nowhere, so a row hidden from the catalogue is still found. A row without a
// readable id never matches, because an empty optional is not equal to a number.
std::optional<Json> TessivAdapters::findSubscribeRowById(const Json& rows, qint64 id)
{
    if (!rows.is_array()) {
        return std::nullopt;
    }
    for (const Json& row : rows) {
        if (row.is_object() && ni(jsonField(row, "id")) == id) {
            return row;
        }
    }
    return std::nullopt;
}

// Reads the quantity out of a code: "tessiv_q_6" gives 6, while "tessiv_q_", "tessiv_q_+6" and
// "tessiv_q_0" give none.
std::optional<qint64> TessivAdapters::tessivPeriodTypeToQuantity(const QString& code)
{
    const QString prefix = QStringLiteral("tessiv_q_");
    if (!code.startsWith(prefix)) {
        return std::nullopt;
    }
    const QString rest = code.mid(prefix.size());
    // isDigit() also accepts digits of other scripts, so the test below 128 limits the code to 0
    // to 9.
    if (rest.isEmpty()
        || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 n = rest.toLongLong(&ok);
    // A number too large for qint64 clears ok and so gives none.
    return ok && n >= 1 ? std::optional<qint64>(n) : std::nullopt;
}

// Tries the numbered codes first, then the fixed names, whose values are months: "year_price"
// gives 12. Any other code, "onetime_price" among them, gives none.
std::optional<qint64> TessivAdapters::periodTypeToQuantity(const QString& code)
{
    if (const std::optional<qint64> n = tessivPeriodTypeToQuantity(code)) {
        return n;
    }
    const std::pair<const char*, qint64> fixed[] = {{"month_price", 1},     {"quarter_price", 3},
                                                    {"half_year_price", 6}, {"year_price", 12},
                                                    {"two_year_price", 24}, {"three_year_price", 36}};
    for (const auto& [name, quantity] : fixed) {
        if (code == QLatin1String(name)) {
            return quantity;
        }
    }
    return std::nullopt;
}

// An explicit quantity of at least 1 wins over the code: "year_price" with 2 gives 2. With 0, a
// negative number or no quantity the code decides, and the same code gives 12.
std::optional<qint64> TessivAdapters::resolvePurchaseQuantity(const QString& code, std::optional<qint64> quantity)
{
    if (quantity && *quantity >= 1) {
        return quantity;
    }
    return periodTypeToQuantity(code);
}

} // namespace korvel::panel
