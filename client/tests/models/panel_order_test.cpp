/*
 * Checks the tolerant value parsers first and then the order and payment records that read panel
 * replies. OrderDetail accepts numbers sent as text and drops a plan it cannot read, whereas Order
 * throws TypeError for the same input, so the two must not be swapped for one another. Status
 * codes become English names when no lookup is given. Writing an Order and reading it back has to
 * give an equal value, the nested plan included.
 */
#include "models/panel_order.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(PanelValues, TolerantIntegersAndTexts)
{
    // Text must be one whole integer after trimming, hexadecimal included, so "12.5", "1e3" and
    // "1,000" give nothing. JSON floats are cut towards zero, -2.9 to -2, and twenty nines
    // overflow 64 bits and give nothing. The text form keeps its spaces, and only null has none.
    struct Case {
        const char* json;
        std::optional<qint64> integer;
        std::optional<QString> text;
    } cases[] = {
        {R"(" 17 ")", 17, " 17 "},
        {R"("")", std::nullopt, ""},
        {R"("abc")", std::nullopt, "abc"},
        {R"("12.5")", std::nullopt, "12.5"},
        {R"("1e3")", std::nullopt, "1e3"},
        {R"("1,000")", std::nullopt, "1,000"},
        {R"("0x1f")", 31, "0x1f"},
        {R"("-4")", -4, "-4"},
        {"2.9", 2, "2.9"},
        {"-2.9", -2, "-2.9"},
        {"12", 12, "12"},
        {"true", std::nullopt, "true"},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, "[1]"},
        {R"("99999999999999999999")", std::nullopt, "99999999999999999999"},
    };
    for (const auto& c : cases) {
        const Json v = Json::parse(c.json);
        EXPECT_EQ(safeParseInt(v), c.integer) << c.json;
        // The required variant differs only in turning a missing result into 0, so it cannot tell
        // a sent 0 from unreadable input.
        EXPECT_EQ(safeParseIntRequired(v), c.integer.value_or(0)) << c.json;
        EXPECT_EQ(safeParseString(v), c.text) << c.json;
    }
    // Unreadable elements are left out instead of becoming 0, so the result can be shorter than
    // the input: five elements give three numbers.
    EXPECT_EQ(safeParseIntList(Json::parse(R"([1, "2", null, "x", 3.7])")), (QList<qint64>{1, 2, 3}));
    // Text that merely looks like a list is not split; it gives no list at all, which is different
    // from an empty one.
    EXPECT_EQ(safeParseIntList(Json::parse(R"("1,2")")), std::nullopt);
}

TEST(OrderDetail, ReadsNumbersSentAsTextOrFloats)
{
    const Json row = Json::parse(R"({"id":"42","total_amount":1990.0,"status":"3"})");
    const OrderDetail d = readRecord<OrderDetail>(row);
    EXPECT_EQ(d.id, 42);
    EXPECT_EQ(d.totalAmount, 1990);
    EXPECT_EQ(d.status, 3);
    EXPECT_EQ(d.statusText({}), QStringLiteral("Completed"));
    // The very row that OrderDetail has just read is refused here, because Order takes no numbers
    // sent as text.
    EXPECT_THROW(readRecord<Order>(row), TypeError);
}

TEST(OrderDetail, StatusNames)
{
    // Codes outside 0 to 4 are named Unknown instead of failing, negative ones included.
    const std::pair<qint64, const char*> cases[] = {{0, "Waiting payment"}, {1, "Opening service"}, {2, "Canceled"},
                                                    {3, "Completed"},       {4, "Deduction"},       {7, "Unknown"},
                                                    {-1, "Unknown"}};
    for (const auto& [status, text] : cases) {
        OrderDetail d;
        d.status = status;
        EXPECT_EQ(d.statusText({}), QString::fromUtf8(text)) << status;
    }
    // A missing status reads as 0, so an empty object is shown as waiting for payment and not as
    // Unknown.
    EXPECT_EQ(readRecord<OrderDetail>(Json::object()).statusText({}), QStringLiteral("Waiting payment"));
}

TEST(OrderDetail, StrictTextKeysAndTolerantPlan)
{
    EXPECT_THROW(readRecord<OrderDetail>(Json::parse(R"({"trade_no":123})")), TypeError);
    EXPECT_THROW(readRecord<OrderDetail>(Json::parse(R"({"period":1})")), TypeError);

    // callback_no accepts a number where trade_no and period above do not, and the unsplit "1,2"
    // leaves surplusOrderIds without a value.
    const OrderDetail d = readRecord<OrderDetail>(Json::parse(R"({"callback_no":987,"surplus_order_ids":"1,2",
        "payment_url":"https://pay.example","plan":{"id":1}})"));
    EXPECT_EQ(d.callbackNo, QStringLiteral("987"));
    EXPECT_FALSE(d.surplusOrderIds.has_value());
    EXPECT_EQ(d.paymentUrl, QStringLiteral("https://pay.example"));
    EXPECT_FALSE(d.plan.has_value()); // a plan without a name does not read

    const OrderDetail withPlan = readRecord<OrderDetail>(Json::parse(R"({"plan":{"id":1,"name":"Pro"}})"));
    ASSERT_TRUE(withPlan.plan.has_value());
    EXPECT_EQ(withPlan.plan->name, QStringLiteral("Pro"));
}

TEST(Order, ReadsStrictlyWithAPlaceholderPlan)
{
    // Floats are accepted and cut, so 5.9 gives 5. The row has no plan, and Order then holds the
    // empty plan with id 0, where OrderDetail holds none.
    const Order o = readRecord<Order>(Json::parse(R"({"plan_id":3,"trade_no":"T1","total_amount":1990.0,
        "surplus_order_ids":[4, 5.9],"paid_at":null,"created_at":1700000000})"));
    EXPECT_EQ(o.totalAmount, 1990);
    EXPECT_EQ(o.surplusOrderIds, (QList<qint64>{4, 5}));
    EXPECT_FALSE(o.paidAt.has_value());
    EXPECT_EQ(o.plan.id, 0);
    EXPECT_EQ(PanelTexts{}.planName(o.plan.name), QStringLiteral("Unknown plan"));

    // The last but one row is a plan without a name: it fails an Order, while an OrderDetail reads
    // on without a plan. The other rows show that neither text nor true passes for a number.
    for (const char* row : {R"({"total_amount":"1990"})", R"({"period":3})", R"({"surplus_order_ids":[1,"2"]})",
                            R"({"plan":"Pro"})", R"({"plan":{"id":1}})", R"({"status":true})"}) {
        EXPECT_THROW(readRecord<Order>(Json::parse(row)), TypeError) << row;
    }
}

TEST(Order, WritesEveryKeyAndReadsItBack)
{
    const Json row = Json::parse(R"({"plan_id":3,"type":1,"period":"month_price","trade_no":"T1",
        "total_amount":1990,"status":3,"plan":{"id":3,"name":"Pro","show":1}})");
    const Order o = readRecord<Order>(row);
    const Json written = toJson(o);
    // The row has seven keys and 23 are written, because unset fields go out as null instead of
    // being left out.
    EXPECT_EQ(written.size(), 23u);
    EXPECT_EQ(written["invite_user_id"], Json());
    // The plan's show came in as 1 and goes out as true. Reading takes both, which is why the
    // round trip below still compares equal.
    EXPECT_EQ(written["plan"]["show"], Json(true));
    EXPECT_EQ(readRecord<Order>(written), o);
    // Values compare by content, the nested plan included.
    EXPECT_EQ(readRecord<Order>(row), o);

    const Json responseRow = Json::parse(R"({"data":[{"trade_no":"A"},{"trade_no":"B"}]})");
    EXPECT_EQ(readRecord<OrderResponse>(responseRow).data.size(), 2);
    EXPECT_THROW(readRecord<OrderResponse>(Json::parse(R"({"data":{}})")), TypeError);
    EXPECT_THROW(readRecord<OrderResponse>(Json::parse(R"({})")), TypeError);
}

TEST(PaymentMethod, KeepsFeesAsText)
{
    // The fees stay text, so 2.5 percent keeps its fraction and does not go through the integer
    // parser that reads id. The name and payment keys do not convert and throw for other kinds.
    const PaymentMethod m = readRecord<PaymentMethod>(Json::parse(R"({"id":"2","name":"Alipay","payment":"alipay",
        "handling_fee_fixed":100,"handling_fee_percent":2.5})"));
    EXPECT_EQ(m.id, 2);
    EXPECT_EQ(m.handlingFeeFixed, QStringLiteral("100"));
    EXPECT_EQ(m.handlingFeePercent, QStringLiteral("2.5"));
    EXPECT_FALSE(m.icon.has_value());
    EXPECT_THROW(readRecord<PaymentMethod>(Json::parse(R"({"name":1})")), TypeError);
    EXPECT_THROW(readRecord<PaymentMethod>(Json::parse(R"({"payment":false})")), TypeError);
}

} // namespace
} // namespace korvel
