/*
 * Checks plans, their billing options and coupons, from lenient reading to the prices and labels
 * shown to a buyer. Plan insists on a name and throws without it, while PlanDetail gives a default
 * value for input it cannot use. A billing option fills its missing fields from the ones that were
 * sent. Coupon arithmetic runs on integers whose labels show hundredths, so rounding and the floor
 * at zero are pinned with exact numbers.
 */
#include "models/panel_plan.h"
#include "models/panel_services.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Plan, ReadsLenientlyAndWritesSwitchesAsBooleans)
{
    // The row mixes true, text, padded text, a float and null for integer fields. Null leaves
    // year_price without a value instead of making it 0.
    const Plan p = readRecord<Plan>(Json::parse(R"({"id":"7","group_id":true,"name":"Pro","show":true,"renew":0,
        "month_price":"1000","year_price":null,"quarter_price":2990.0,"transfer_enable":" 100 ",
        "content":"<p>x</p>","created_at":1700000000})"));
    EXPECT_EQ(p.id, 7);
    EXPECT_EQ(p.groupId, 1);
    EXPECT_EQ(p.show, 1);
    EXPECT_EQ(p.renew, 0);
    EXPECT_EQ(p.monthPrice, 1000);
    EXPECT_FALSE(p.yearPrice.has_value());
    EXPECT_EQ(p.quarterPrice, 2990);
    EXPECT_EQ(p.transferEnable, 100);
    EXPECT_EQ(p.contentText, QStringLiteral("<p>x</p>"));

    const Json written = toJson(p);
    // Keys that were not in the row are written too, as year_price shows with its null.
    EXPECT_EQ(written.size(), 22u);
    // show and renew are held as integers but written as booleans, and the read back of the
    // written form gives the same integers.
    EXPECT_EQ(written["show"], Json(true));
    EXPECT_EQ(written["renew"], Json(false));
    EXPECT_EQ(written["year_price"], Json());
    EXPECT_EQ(readRecord<Plan>(written), p);
}

TEST(Plan, SwitchesAcceptOnlyBooleansAndNumbers)
{
    // Text is refused here even when it is "1", which gives 0, although the same text would be
    // read for a price. The 2.9 is cut to 2, so a switch can hold more than 0 and 1.
    struct Case {
        const char* json;
        qint64 expected;
    } cases[] = {{"true", 1}, {"false", 0}, {"2.9", 2}, {R"("1")", 0}, {"null", 0}};
    for (const auto& c : cases) {
        const Json row = Json::parse(std::string(R"({"name":"n","show":)") + c.json + "}");
        EXPECT_EQ(readRecord<Plan>(row).show, c.expected) << c.json;
    }
}

TEST(Plan, NameAndContentAreStrict)
{
    // The name must be present and be text. Content may be left out, but a number in its place
    // throws.
    for (const char* row : {R"({})", R"({"name":null})", R"({"name":5})", R"({"name":"n","content":5})"}) {
        EXPECT_THROW(readRecord<Plan>(Json::parse(row)), TypeError) << row;
    }
    EXPECT_THROW(readRecord<PlanResponse>(Json::parse(R"({"data":{"name":"n"}})")), TypeError);
    // One element that is no object fails the whole list; the valid plan before it is not
    // returned.
    EXPECT_THROW(readRecord<PlanResponse>(Json::parse(R"({"data":[{"name":"n"}, 1]})")), TypeError);
    EXPECT_EQ(readRecord<PlanResponse>(Json::parse(R"({"data":[{"name":"a"},{"name":"b"}]})")).plans.size(), 2);
}

TEST(PlanBillingOption, MissingValuesFollowFromTheOthers)
{
    // Without a type the period is built from the quantity, and months follow the quantity, so
    // three of unit Year still give 3. An explicit percentage wins, even 0. Otherwise it comes
    // from the prices: (3000 - 2000) / 3000 is 33.33 after rounding to two places. A list price
    // below the price gives no discount.
    struct Case {
        const char* json;
        qint64 quantity, months;
        const char* unit;
        const char* periodType;
        std::optional<double> discount;
    } cases[] = {
        {R"({"price":500})", 1, 1, "Month", "tessiv_q_1", std::nullopt},
        {R"({"price":500,"list_price":1000})", 1, 1, "Month", "tessiv_q_1", 50.0},
        {R"({"price":500,"list_price":400})", 1, 1, "Month", "tessiv_q_1", std::nullopt},
        {R"({"price":500,"list_price":1000,"tier_discount_off_percent":0})", 1, 1, "Month", "tessiv_q_1", 0.0},
        {R"({"price":500,"tier_discount_off_percent":"12.5"})", 1, 1, "Month", "tessiv_q_1", 12.5},
        {R"({"price":2000,"list_price":3000,"tier_discount_off_percent":"x"})", 1, 1, "Month", "tessiv_q_1", 33.33},
        {R"({"quantity":"3","price":"2500","unit_time":"Year","type":7})", 3, 3, "Year", "7", std::nullopt},
        {R"({"quantity":6,"months":12,"price":1})", 6, 12, "Month", "tessiv_q_6", std::nullopt},
    };
    for (const auto& c : cases) {
        const PlanBillingOption o = PlanBillingOption::fromJson(Json::parse(c.json));
        SCOPED_TRACE(c.json);
        EXPECT_EQ(o.quantity, c.quantity);
        EXPECT_EQ(o.months, c.months);
        EXPECT_EQ(o.billingUnit, QString::fromUtf8(c.unit));
        EXPECT_EQ(o.periodType, QString::fromUtf8(c.periodType));
        EXPECT_EQ(o.discountOffPercent, c.discount);
    }
}

TEST(PlanDetail, KeepsOnlyPricedBillingOptionsAndNeverFails)
{
    // Of the three options one has price 0 and one is text, so only the quantity 3 entry remains.
    // Content and reset method are numbers here and are kept as text, where Plan would throw for
    // such a content.
    const PlanDetail d = PlanDetail::fromJson(Json::parse(R"({"id":"9","name":"Pro","reset_traffic_method":1,
        "content":12,"unit_price":"300","unit_time":"Month",
        "billing_options":[{"quantity":1,"price":0},"text",{"quantity":3,"price":990}]})"));
    EXPECT_EQ(d.id, 9);
    EXPECT_EQ(d.planName, QStringLiteral("Pro"));
    EXPECT_EQ(d.trafficResetMethod, QStringLiteral("1"));
    EXPECT_EQ(d.contentText, QStringLiteral("12"));
    EXPECT_EQ(d.unitPrice, 300);
    ASSERT_TRUE(d.billingOptions.has_value());
    ASSERT_EQ(d.billingOptions->size(), 1);
    EXPECT_EQ(d.billingOptions->at(0).quantity, 3);

    // When no option survives there is no list at all, so a present list holds at least one priced
    // option. An object in place of the list is treated the same way.
    EXPECT_FALSE(PlanDetail::fromJson(Json::parse(R"({"billing_options":[{"price":0}]})")).billingOptions);
    EXPECT_FALSE(PlanDetail::fromJson(Json::parse(R"({"billing_options":{"price":5}})")).billingOptions);
    EXPECT_EQ(PlanDetail::fromJson(Json::parse("[1,2]")), PlanDetail{});
    EXPECT_EQ(PlanDetail::fromJson(Json()), PlanDetail{});
}

TEST(Coupon, DiscountedPrices)
{
    // Type 2 takes a percentage and rounds to the nearest unit: 990 * 85 / 100 is 841.5 and gives
    // 842, while 999 gives 849.15 and so 849. Type 1 subtracts its value. Neither goes below 0,
    // but other types hand the price back untouched, even -5.
    struct Case {
        qint64 type, value, price, expected;
    } cases[] = {
        {2, 15, 990, 842},    {2, 15, 999, 849}, {2, 150, 1000, 0}, {1, 1500, 1000, 0},
        {1, 500, 1990, 1490}, {3, 500, -5, -5},  {0, 10, 100, 100},
    };
    for (const auto& c : cases) {
        Coupon coupon;
        coupon.type = c.type;
        coupon.value = c.value;
        EXPECT_EQ(coupon.calculateDiscountedPrice(c.price), c.expected) << c.type << "/" << c.value << "/" << c.price;
    }
}

TEST(Coupon, Labels)
{
    // Type 1 shows the value divided by 100, so 1999 becomes 19.99. Type 2 shows the tenths that
    // remain to be paid: 20 off leaves 80 percent and gives 8, 15 off leaves 85 and gives 8.5.
    // Other types have no label.
    struct Case {
        qint64 type, value;
        const char* expected;
    } cases[] = {
        {1, 500, "-¥5.00"}, {1, 1999, "-¥19.99"}, {2, 20, "8折"}, {2, 15, "8.5折"}, {2, 0, "10折"}, {0, 20, ""},
    };
    for (const auto& c : cases) {
        Coupon coupon;
        coupon.type = c.type;
        coupon.value = c.value;
        EXPECT_EQ(coupon.getDiscountDescription({}), QString::fromUtf8(c.expected)) << c.type << "/" << c.value;
    }
    Coupon fixed;
    fixed.type = 1;
    fixed.value = 500;
    // The second member replaces the currency sign for this call alone; the next line has the
    // default sign again.
    EXPECT_EQ(fixed.getDiscountDescription({{}, QStringLiteral("$")}), QStringLiteral("-$5.00"));
    EXPECT_EQ(fixed.getDiscountDescription({}), QStringLiteral("-¥5.00"));
}

TEST(Coupon, ReadsTolerantlyButChecksThePlanLimit)
{
    // Text and floats pass as numbers, and the unreadable started_at does not fail the read.
    const Coupon c = Coupon::fromJson(Json::parse(R"({"id":3,"code":"SPRING","name":"Spring","type":"2",
        "value":15.0,"limit_plan_ids":null,"limit_period":["month_price"],"started_at":"x"})"));
    EXPECT_EQ(c.couponCode, QStringLiteral("SPRING"));
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.value, 15);
    EXPECT_EQ(Coupon::fromJson(Json::parse(R"({"limit_plan_ids":["1"]})")).type, 0);
    // A plan limit that is neither null nor a list throws instead of being dropped, since reading
    // it as absent would lift the restriction.
    EXPECT_THROW(Coupon::fromJson(Json::parse(R"({"limit_plan_ids":"1,2"})")), TypeError);
}

} // namespace
} // namespace korvel
