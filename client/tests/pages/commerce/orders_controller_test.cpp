/*
 * Checks the order list's controller: loading, cancelling, paying, refreshing, and the texts shown
 * for an order. orderRow builds the panel's JSON, which reaches the controller either as a queued
 * reply or as an Order passed straight to a method. The recording host answers the cancel question
 * and the payment page with preset values and keeps what it was given. Each test queues its
 * replies first, runs one action, then compares the controller's state, the host's records and the
 * requests sent.
 */
#include "pages/commerce/orders_controller.h"

#include "panel/api_fixture.h"
#include "panel_server/commerce_routes.h"

#include <QSignalSpy>

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using testing::awaitTask;
using testing::start;
using testing::waitUntil;

class RecordingOrdersHost : public OrdersHost {
public:
    QStringList snacks;
    // The preset reply to the cancel question; tests change it before the call that asks.
    std::optional<bool> answer = true;
    int questions = 0;
    bool paid = false;
    QList<PaymentPageArgs> payments;

    void showSnackBar(const QString& text, qint64, SnackTone) override { snacks.append(text); }
    QCoro::Task<std::optional<bool>> confirmCancelOrder() override
    {
        ++questions;
        co_return answer;
    }
    QCoro::Task<bool> openPaymentPage(PaymentPageArgs args) override
    {
        payments.append(args);
        co_return paid;
    }
};

// A row with a total of 1000 and a discount of 200, in cents. A null plan leaves the key out
// altogether instead of sending null, so the row looks like one that came without a plan.
Json orderRow(const char* tradeNo, qint64 status, const char* period = "month_price", Json plan = nullptr,
              qint64 type = 1)
{
    Json row{{"plan_id", 3},
             {"type", type},
             {"period", period},
             {"trade_no", tradeNo},
             {"total_amount", 1000},
             {"discount_amount", 200},
             {"status", status},
             {"commission_status", 0},
             {"commission_balance", 0},
             {"created_at", 1700000000},
             {"updated_at", 1700000000}};
    if (!plan.is_null()) {
        row["plan"] = plan;
    }
    return row;
}

class OrdersTest : public ApiFixture {
protected:
    explicit OrdersTest(PanelKind kind = PanelKind::v2board) : ApiFixture(kind) { api.setToken(QStringLiteral("t")); }

    OrdersController& make()
    {
        OrdersController::Services s;
        s.api = &api;
        s.clock = &clock;
        s.currencySymbol = [] { return QStringLiteral("¥"); };
        // Asked at call time, so a test can switch families on one controller.
        s.isTessiv = [this] { return tessiv; };
        controller = std::make_unique<OrdersController>(s, host);
        return *controller;
    }

    bool tessiv = false;
    RecordingOrdersHost host;
    std::unique_ptr<OrdersController> controller;
};

TEST_F(OrdersTest, FetchCountsThePendingOrders)
{
    auto& c = make();
    // Attached before the fetch; a spy does not see signals sent earlier.
    QSignalSpy pending(&c, &OrdersController::pendingCountChanged);
    // Three rows have status 0 and one has 3, so the pending count must be 3 and not the list's
    // size of 4.
    standin::serveCommerce(panel, CommerceRoute::orders,
                           Json::array({orderRow("A", 0), orderRow("B", 0), orderRow("C", 3), orderRow("D", 0)}));
    awaitTask(c.fetchOrders());
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(c.orders().size(), 4);
    ASSERT_EQ(pending.count(), 1);
    EXPECT_EQ(pending.front().front().toInt(), 3);

    // A silent failure keeps the list; a visible one shows its text.
    standin::refuseCommerce(panel, CommerceRoute::orders, QStringLiteral("Down"));
    awaitTask(c.fetchOrders(true));
    EXPECT_EQ(c.orders().size(), 4);
    EXPECT_FALSE(c.errorMessage());
    standin::refuseCommerce(panel, CommerceRoute::orders, QStringLiteral("Down"));
    awaitTask(c.fetchOrders());
    ASSERT_TRUE(c.errorMessage());
    // Only the prefix is compared; the wording after it is left open.
    EXPECT_TRUE(c.errorMessage()->startsWith(u"Failed to get order info: "));
}

TEST_F(OrdersTest, CancellingAsksFirst)
{
    auto& c = make();
    const Order order = readRecord<Order>(orderRow("A", 0));

    host.answer = false;
    awaitTask(c.cancelOrder(order));
    EXPECT_EQ(host.questions, 1);
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::cancelOrder).isEmpty());

    host.answer = true;
    // The call itself succeeds, but its answer is false, which must count as a failed cancel.
    standin::serveCommerce(panel, CommerceRoute::cancelOrder, false);
    awaitTask(c.cancelOrder(order));
    EXPECT_EQ(host.snacks.last(), u"Order cancel failed, please try again later");
    // The order is released after the failure, which is what lets the next attempt go ahead.
    EXPECT_FALSE(c.isCancelling(QStringLiteral("A")));

    standin::serveCommerce(panel, CommerceRoute::cancelOrder, true);
    // A successful cancel loads the list again, so that reply must be ready too. The status 2
    // checked below comes from this row, not from the order passed in.
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array({orderRow("A", 2)}));
    awaitTask(c.cancelOrder(order));
    EXPECT_EQ(host.snacks.last(), u"Order canceled successfully");
    EXPECT_EQ(c.orders().front().status, 2);
}

TEST_F(OrdersTest, PayingOpensThePaymentPageWithTheAmounts)
{
    auto& c = make();
    awaitTask(c.payOrder(readRecord<Order>(orderRow("A", 0))));
    ASSERT_EQ(host.payments.size(), 1);
    EXPECT_EQ(host.payments.front().orderNo, u"A");
    // The list amount is the price before the discount: 1000 + 200 = 1200.
    EXPECT_EQ(host.payments.front().listAmount, 1200);
    EXPECT_EQ(host.payments.front().amount, 1000);
    // The host reports the order as not paid, and coming back unpaid shows no message.
    EXPECT_TRUE(host.snacks.isEmpty());
}

TEST_F(OrdersTest, TitlesAndPeriods)
{
    auto& c = make();
    const Json deposit{{"id", 3}, {"name", "Deposit"}};
    const Json pro{{"id", 3}, {"name", " Pro "}};
    struct Case {
        const char* name;
        bool tessiv;
        Json row;
        const char* title;
    };
    // For classic orders the period "deposit" wins over the plan's name, and a plan merely named
    // "Deposit" is not accepted as a title. Tessiv type 3 without a plan falls back to the reset
    // text. Names are shown trimmed: " Pro " gives "Pro".
    const Case cases[] = {
        {"classic deposit period", false, orderRow("A", 0, "deposit", pro), "Balance top-up"},
        {"classic plan named deposit", false, orderRow("A", 0, "month_price", deposit), "Unknown plan"},
        {"classic named", false, orderRow("A", 0, "month_price", pro), "Pro"},
        {"tessiv reset without name", true, orderRow("A", 0, "reset_price", nullptr, 3), "Reset-traffic"},
        {"tessiv named", true, orderRow("A", 0, "tessiv_q_3", pro, 2), "Pro"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tessiv = k.tessiv;
        EXPECT_EQ(c.orderTitle(readRecord<Order>(k.row)), QString::fromUtf8(k.title));
    }
    EXPECT_EQ(OrdersController::periodText(QStringLiteral("reset_price")), u"Reset-traffic");
    // The number behind the prefix becomes part of the text, 12 giving "12Monthly"; a suffix that
    // is not a number gives the unknown text.
    EXPECT_EQ(OrdersController::periodText(QStringLiteral("tessiv_q_12")), u"12Monthly");
    EXPECT_EQ(OrdersController::periodText(QStringLiteral("tessiv_q_x")), u"Unknown period");
    EXPECT_EQ(OrdersController::statusText(7), u"Unknown");
}

TEST_F(OrdersTest, RefreshIgnoresCallsWhileItRuns)
{
    auto& c = make();
    standin::serveCommerce(panel, CommerceRoute::orders, Json::array());
    auto running = start(c.handleRefresh());
    EXPECT_TRUE(c.isRefreshing());
    // Returns at once although the first refresh is still waiting on the clock. If it joined that
    // one, this line would not finish.
    awaitTask(c.handleRefresh());
    // The timer must exist before the clock moves; advancing too early would leave the refresh
    // waiting for a later time.
    ASSERT_TRUE(waitUntil([&] { return clock.hasTimerDueAt(OrdersController::kRefreshSettleMs); }));
    clock.advance(OrdersController::kRefreshSettleMs);
    ASSERT_TRUE(waitUntil([&] { return running->done; }));
    EXPECT_FALSE(c.isRefreshing());
    EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::orders).size(), 1);
}

} // namespace
} // namespace korvel::commerce::test
