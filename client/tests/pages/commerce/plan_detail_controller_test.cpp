#include "pages/commerce/plan_detail_controller.h"

#include "panel/api_fixture.h"
#include "panel_server/commerce_routes.h"

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using standin::HttpRequest;
using standin::PanelServer;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

class RecordingDetailHost : public PlanDetailHost {
public:
    QStringList snacks;
    QList<bool> ordersActions;
    QList<PaymentPageArgs> payments;

    // Both lists grow together, so entry i of ordersActions belongs to entry i of snacks. The
    // duration and the tone are dropped and therefore not checked.
    void showSnackBar(const QString& text, qint64, SnackTone, bool withOrdersAction) override
    {
        snacks.append(text);
        ordersActions.append(withOrdersAction);
    }
    void openPaymentPage(const PaymentPageArgs& args) override { payments.append(args); }
};

// Months are set equal to the quantity, and the period type carries it too: tier(3, 3000) gets the
// type tessiv_q_3, by which a test can ask for it.
PlanBillingOption tier(qint64 quantity, qint64 price, std::optional<qint64> listPrice = std::nullopt)
{
    PlanBillingOption o;
    o.quantity = quantity;
    o.price = price;
    o.listPrice = listPrice;
    o.months = quantity;
    o.periodType = QStringLiteral("tessiv_q_%1").arg(quantity);
    return o;
}

// The default expiry counts as still running. The reset test passes 0 for a subscription without
// expiry and 1000 for one that has ended.
SubscribeInfo subscription(qint64 planId, qint64 used, qint64 quota, qint64 expiresAt = 4102444800)
{
    SubscribeInfo info;
    info.plan.id = planId;
    info.d = used;
    info.transferEnable = quota;
    info.expiredAt = expiresAt;
    return info;
}

class PlanDetailTest : public ApiFixture {
protected:
    explicit PlanDetailTest(PanelKind kind = PanelKind::v2board) : ApiFixture(kind)
    {
        api.setToken(QStringLiteral("t"));
    }

    // The services capture the fixture, so a later change to info or renewalNotice is what the
    // controller reads next, without reopening. Storing the new controller destroys the previous
    // one: a reference returned by an earlier open() must not be used afterwards.
    PlanDetailController& open(PlanDetail plan, std::optional<QString> type = std::nullopt,
                               std::optional<qint64> months = std::nullopt)
    {
        PlanDetailController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        s.isTessiv = [this] { return api.isTessiv(); };
        s.showRenewalNotice = [this] { return renewalNotice; };
        s.subscribeInfo = [this] { return info; };
        // Counts the call and leaves info alone, so a subscription that was unknown before the
        // fetch is still unknown after it.
        s.fetchSubscribeInfo = [this]() -> QCoro::Task<> {
            ++fetches;
            co_return;
        };
        s.signedIn = [] { return true; };
        s.sessionExpired = [this]() -> QCoro::Task<> {
            ++expiries;
            co_return;
        };
        controller = std::make_unique<PlanDetailController>(std::move(plan), type, months, s, host);
        awaitTask(controller->start());
        return *controller;
    }

    // Prices are in cents. The unit price of 1000 is the base for list prices: twelve months would
    // cost 12000, against a year price of 9600. The id 5 matches the default subscription.
    static PlanDetail periodPlan()
    {
        PlanDetail p;
        p.id = 5;
        p.planName = QStringLiteral("Pro");
        p.monthPrice = 1000;
        p.yearPrice = 9600;
        p.onetimePrice = 20000;
        p.unitPrice = 1000;
        return p;
    }

    QStringList types() const
    {
        QStringList t;
        for (const PriceOption& o : controller->priceOptions()) {
            t.append(o.type);
        }
        return t;
    }

    std::optional<SubscribeInfo> info = subscription(5, 0, 100);
    bool renewalNotice = false;
    int fetches = 0;
    int expiries = 0;
    // Declared before the controller, so it is destroyed after it and stays valid for as long as
    // the controller may call it.
    RecordingDetailHost host;
    std::unique_ptr<PlanDetailController> controller;
};

class TessivPlanDetailTest : public PlanDetailTest {
protected:
    TessivPlanDetailTest() : PlanDetailTest(PanelKind::tessiv) {}

    // The preview of each quantity: {price, amount}.
    void servePreviews(QHash<qint64, std::pair<qint64, qint64>> byQuantity)
    {
        // The table is captured by value because the handler runs long after this function has
        // returned. A quantity that is not in it gets a pair of zeros. The discount is derived, so
        // {1000, 900} is answered with a discount of 100.
        panel.handleApi(QStringLiteral("public/order/pre"), [byQuantity](const HttpRequest& request) {
            const qint64 quantity = request.json().value("quantity", qint64(0));
            const auto [price, amount] = byQuantity.value(quantity);
            return PanelServer::tessivEnvelope(200, Json{{"price", price},
                                                         {"amount", amount},
                                                         {"discount", price - amount},
                                                         {"coupon_discount", 0},
                                                         {"fee_amount", 0}});
        });
    }
};

TEST_F(PlanDetailTest, PeriodOptionsCarryTheirListPriceAndBadge)
{
    auto& c = open(periodPlan());
    EXPECT_EQ(types(), (QStringList{"month_price", "year_price", "onetime_price"}));
    const QList<PriceOption> options = c.priceOptions();
    // One month at the unit price equals its own price, so there is a list price but no reduction
    // to show.
    EXPECT_EQ(options[0].tierListPrice, 1000);
    EXPECT_FALSE(options[0].tierDiscountOffPercent);
    // 12 months x 1000 = 12000, and 9600 is 20 % below that, hence the badge value checked next.
    EXPECT_EQ(options[1].tierListPrice, 12000);
    ASSERT_TRUE(options[1].tierDiscountOffPercent);
    EXPECT_DOUBLE_EQ(*options[1].tierDiscountOffPercent, 20.0);
    // A whole percentage is written without decimals, another one with two.
    EXPECT_EQ(PlanDetailController::formatTierDiscountBadge(20.0), u"-20% Sale");
    EXPECT_EQ(PlanDetailController::formatTierDiscountBadge(12.5), u"-12.50% Sale");
    // A one-time price covers no number of months to multiply by, so it has nothing to be compared
    // with.
    EXPECT_FALSE(options[2].tierListPrice);

    // The first option is chosen when nothing was asked for.
    ASSERT_TRUE(c.selectedOption());
    EXPECT_EQ(c.selectedOption()->type, u"month_price");
}

TEST_F(PlanDetailTest, TheArrivingPeriodIsChosenOnce)
{
    struct Case {
        const char* name;
        std::optional<QString> type;
        std::optional<qint64> months;
        const char* chosen;
    };
    // The type is tried before the months. "nope" matches no option, so the months decide, and 0
    // stands for the one-time price. With neither given, the first option is taken.
    const Case cases[] = {
        {"by type", QStringLiteral("year_price"), std::nullopt, "year_price"},
        {"by months", std::nullopt, 12, "year_price"},
        {"unknown type falls to months", QStringLiteral("nope"), 0, "onetime_price"},
        {"neither", std::nullopt, std::nullopt, "month_price"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& detail = open(periodPlan(), c.type, c.months);
        ASSERT_TRUE(detail.selectedOption());
        EXPECT_EQ(detail.selectedOption()->type, QString::fromLatin1(c.chosen));
    }
}

TEST_F(PlanDetailTest, ResetPackageFollowsTheSubscription)
{
    PlanDetail plan = periodPlan();
    plan.resetPrice = 500;
    struct Case {
        const char* name;
        std::optional<SubscribeInfo> info;
        bool offered;
    };
    // The reset package needs the same plan, an expiry that is still ahead and little traffic
    // left. The first row meets them all with 5 of 100 left; each other row breaks exactly one
    // condition.
    const Case cases[] = {
        {"low traffic", subscription(5, 95, 100), true},    {"plenty left", subscription(5, 50, 100), false},
        {"another plan", subscription(6, 95, 100), false},  {"no expiry", subscription(5, 95, 100, 0), false},
        {"expired", subscription(5, 95, 100, 1000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), because the controller reads the subscription through its service
        // while it starts.
        info = c.info;
        open(plan);
        EXPECT_EQ(types().contains(u"reset_price"), c.offered);
    }

    // Unknown subscription: offered in its loading look, and it cannot be chosen.
    info.reset();
    auto& c = open(plan);
    // The counter covers the whole test, so this also proves that the five openings above, with a
    // known subscription, fetched nothing.
    EXPECT_EQ(fetches, 1);
    const PriceOption reset = c.priceOptions().last();
    EXPECT_EQ(reset.type, u"reset_price");
    EXPECT_EQ(reset.isLoading, true);
    c.selectOption(reset);
    // The refused choice leaves the default selection in place, which is why there is still an
    // option to read.
    EXPECT_NE(c.selectedOption()->type, u"reset_price");

    // Chosen while offered, then no longer offered: the choice goes and no default comes back.
    info = subscription(5, 95, 100);
    // The controller is told of the change by this call; assigning info alone notifies nobody.
    c.onSubscribeInfoChanged();
    // The option is read again from the list: the copy taken above still carries its loading mark
    // and would be refused.
    c.selectOption(c.priceOptions().last());
    EXPECT_EQ(c.selectedOption()->type, u"reset_price");
    // Compares the first 20 characters of the notice, which is why the last word is cut.
    EXPECT_EQ(c.planNotice().left(20), QStringLiteral("Traffic reset packag"));
    info = subscription(5, 10, 100);
    c.onSubscribeInfoChanged();
    // Falling back to the month price here would let the user buy something they never picked, so
    // buying is off until a new choice is made.
    EXPECT_FALSE(c.selectedOption());
    EXPECT_FALSE(c.isBuyEnabled());
}

TEST_F(PlanDetailTest, CouponsAndTheSummary)
{
    auto& c = open(periodPlan(), QStringLiteral("year_price"));
    // Year: 9600 against a list price of 12000.
    const auto values = [&] {
        // Built from the current rows at each call, so the same lambda serves before and after the
        // coupon.
        QStringList v;
        for (const auto& row : c.summaryRows()) {
            v.append(row.label + u' ' + row.value);
        }
        return v;
    };
    // The heading row has an empty value, hence its trailing space. The rest adds up: 120.00 -
    // 24.00 = 96.00.
    EXPECT_EQ(values(), (QStringList{"Payment total ", "Package period: Yearly", "Original price: ¥120.00",
                                     "Discount amount: -¥24.00", "Amount to pay: ¥96.00"}));

    c.setCouponInput(QStringLiteral("   "));
    EXPECT_FALSE(c.isCheckEnabled());
    // The disabled button is not the only guard: called directly with a blank code, the check sets
    // its own error.
    awaitTask(c.checkCoupon());
    EXPECT_EQ(c.couponError(), u"Please input the coupon code");

    standin::serveCommerce(panel, CommerceRoute::coupon,
                           Json{{"code", "OFF15"}, {"name", "Fifteen"}, {"type", 2}, {"value", 15}});
    c.setCouponInput(QStringLiteral(" OFF15 "));
    EXPECT_TRUE(c.isCheckEnabled());
    awaitTask(c.checkCoupon());
    ASSERT_TRUE(c.appliedCoupon());
    EXPECT_FALSE(c.couponError());
    // This coupon takes 15 percent off. 999 x 0.85 = 849.15 becomes 849 whole cents, and the
    // year's 9600 becomes 8160, shown as ¥81.60 in the next check.
    EXPECT_EQ(c.discountedPrice(999, *c.selectedOption()), 849);
    EXPECT_TRUE(values().contains(u"Amount to pay: ¥81.60"));

    // A failed re-check leaves no coupon.
    standin::refuseCommerce(panel, CommerceRoute::coupon, QStringLiteral("Expired"));
    // The code is still in the input, so the same coupon is sent again. The refusal removes the
    // one applied earlier and shows a fixed text, not the panel's "Expired".
    awaitTask(c.checkCoupon());
    EXPECT_FALSE(c.appliedCoupon());
    EXPECT_EQ(c.couponError(), u"Failed to check coupon");
}

TEST_F(PlanDetailTest, BuyNowMakesTheOrderFirst)
{
    auto& c = open(periodPlan(), QStringLiteral("year_price"));
    standin::serveCommerce(panel, CommerceRoute::createOrder, "T77");
    // The order comes before the payment page: the number answered by the panel is the one handed
    // to the page.
    awaitTask(c.handleBuyNow());
    ASSERT_EQ(host.payments.size(), 1);
    const PaymentPageArgs& a = host.payments.front();
    EXPECT_EQ(a.orderNo, u"T77");
    EXPECT_EQ(a.planId, 5);
    EXPECT_EQ(a.period, u"year_price");
    // The list amount is 12 x the unit price and travels beside the real amount, so the payment
    // page can show the reduction.
    EXPECT_EQ(a.listAmount, 12000);
    EXPECT_EQ(a.amount, 9600);
    EXPECT_FALSE(c.isPurchasing());

    // A refusal that speaks of an unpaid order offers the orders list.
    standin::refuseCommerce(panel, CommerceRoute::createOrder, QStringLiteral("您有未付款的订单"));
    awaitTask(c.handleBuyNow());
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_TRUE(host.ordersActions.front());
    // Still the page from the first purchase; the refused order opened none.
    EXPECT_EQ(host.payments.size(), 1);
}

TEST_F(PlanDetailTest, BuyNowWaitsForTheCouponBeingChecked)
{
    auto& c = open(periodPlan(), QStringLiteral("year_price"));
    standin::serveCommerce(panel, CommerceRoute::coupon,
                           Json{{"code", "OFF15"}, {"name", "Fifteen"}, {"type", 2}, {"value", 15}});
    standin::serveCommerce(panel, CommerceRoute::createOrder, "T78");
    c.setCouponInput(QStringLiteral("OFF15"));
    // The task runs up to its wait for the panel before it returns, so the checking mark is
    // already set on the next line. It is kept to be awaited later.
    QCoro::Task<> checking = c.checkCoupon();
    ASSERT_TRUE(c.isCouponChecking());
    EXPECT_FALSE(c.isBuyEnabled());
    // Called past the disabled button on purpose: the method itself must refuse, without creating
    // an order at the price before the coupon.
    awaitTask(c.handleBuyNow());
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::createOrder).isEmpty());
    EXPECT_TRUE(host.payments.isEmpty());

    awaitTask(std::move(checking));
    ASSERT_TRUE(c.isBuyEnabled());
    awaitTask(c.handleBuyNow());
    ASSERT_EQ(host.payments.size(), 1);
    // 9600 less 15 percent is 8160.
    EXPECT_EQ(host.payments.front().amount, 8160) << "the order carries the checked coupon";
}

TEST_F(PlanDetailTest, AnEndedSessionGoesToLogin)
{
    auto& c = open(periodPlan(), QStringLiteral("year_price"));
    // This refusal means a lost login, so it has to reach sessionExpired once and must not also
    // appear as a message.
    standin::refuseCommerce(panel, CommerceRoute::createOrder, QStringLiteral("Unauthenticated"));
    awaitTask(c.handleBuyNow());
    EXPECT_EQ(expiries, 1);
    EXPECT_TRUE(host.snacks.isEmpty());
    EXPECT_TRUE(host.payments.isEmpty());
}

TEST_F(PlanDetailTest, RefreshIsSpaced)
{
    auto& c = open(periodPlan());
    awaitTask(c.refreshData());
    EXPECT_EQ(host.snacks, QStringList{"Refresh successful"});
    // The controller reads the fixture's clock, so the test moves time by hand instead of
    // sleeping. The second refresh comes too early and is answered with the remaining wait in
    // whole seconds.
    clock.advance(1200);
    awaitTask(c.refreshData());
    EXPECT_EQ(host.snacks.last(), u"Please wait 1 seconds before refreshing");
}

TEST_F(TessivPlanDetailTest, TiersArePricedByThePanel)
{
    PlanDetail plan;
    plan.id = 9;
    plan.monthPrice = 1000; // ignored beside tiers
    // The second tier's own numbers differ from its preview, 3000 against {1000, 900}, so the
    // checks below can tell which source was used.
    plan.billingOptions = QList<PlanBillingOption>{tier(1, 1000), tier(3, 3000, 3000)};
    // Has to be served before open(), because start() asks for the previews, one request for each
    // tier.
    servePreviews({{1, {1000, 1000}}, {3, {1000, 900}}});
    auto& c = open(plan, QStringLiteral("tessiv_q_3"));
    EXPECT_EQ(types(), (QStringList{"tessiv_q_1", "tessiv_q_3"}));
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/order/pre")).size(), 2);
    ASSERT_TRUE(c.selectedOption());
    EXPECT_EQ(c.selectedOption()->type, u"tessiv_q_3");
    EXPECT_EQ(c.selectedOption()->tessivQuantity, 3);
    const PriceOption second = c.priceOptions()[1];
    EXPECT_EQ(second.price, 900);
    EXPECT_EQ(second.tierListPrice, 1000);
    ASSERT_TRUE(second.tierDiscountOffPercent);
    // 900 against a preview price of 1000 is 10 % off.
    EXPECT_DOUBLE_EQ(*second.tierDiscountOffPercent, 10.0);
    EXPECT_EQ(second.period, u"3 / Monthly");

    // Buy now on Tessiv makes no order here: the payment page makes it with the method.
    awaitTask(c.handleBuyNow());
    ASSERT_EQ(host.payments.size(), 1);
    // The empty order number goes with a quantity, which the payment page needs to make the order
    // itself.
    EXPECT_TRUE(host.payments.front().orderNo.isEmpty());
    EXPECT_EQ(host.payments.front().quantity, 3);
    EXPECT_EQ(host.payments.front().amount, 900);
    EXPECT_EQ(host.payments.front().listAmount, 1000);
}

} // namespace
} // namespace korvel::commerce::test
