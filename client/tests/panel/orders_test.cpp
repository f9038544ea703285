/*
 * Runs the order, payment, commission and withdrawal calls against scripted replies, and checks
 * both what a call yields and what it sent. Each fixture signs in for one kind of panel; a test
 * queues its replies first, then awaits the call and looks at the recorded requests. The money
 * calls have three outcomes to keep apart: true, false, and a failure with text. The adapter tests
 * need no panel and show how tessiv rows, states and checkout replies are mapped to the classic
 * forms that the tessiv calls return too.
 */
#include "panel/api_fixture.h"
#include "panel/tessiv_adapters.h"
#include "panel_server/commerce_routes.h"

namespace korvel::panel::test {
namespace {

using standin::CommerceRoute;

class ClassicOrders : public ApiFixture {
protected:
    ClassicOrders() { api.setToken(QStringLiteral("t")); }
};

// The same sign-in for the tessiv panel, whose paths, JSON bodies and envelopes differ from the
// classic form posts.
class TessivOrders : public ApiFixture {
protected:
    TessivOrders() : ApiFixture(PanelKind::tessiv) { api.setToken(QStringLiteral("t")); }

    // Queues a single user reply. submitWithdraw reads the balance from it, so each withdrawal
    // needs its own.
    void serveUser(const Json& user)
    {
        panel.enqueueApi(QStringLiteral("public/user/info"), PanelServer::tessivEnvelope(200, user));
    }
};

// A refusal in an envelope answered with HTTP 200 is a refusal: the money operations fail with the panel's text.
TEST_F(TessivOrders, RefusalsInAnOkStatusFailWithThePanelsText)
{
    struct Case {
        const char* name;
        CommerceRoute route;
        // A function and not a task, because each case runs twice, once refused and once accepted,
        // and a task stands for one run.
        std::function<QCoro::Task<bool>()> call;
    };
    const Case cases[] = {
        {"cancel", CommerceRoute::cancelOrder, [this] { return api.cancelOrder(QStringLiteral("T1")); }},
        {"withdraw", CommerceRoute::withdraw,
         [this] {
             // Queued inside the call so that both runs of this case find a balance; a reply
             // queued once outside would be used up by the first.
             serveUser(Json{{"id", 1}, {"commission", 1234}});
             return api.submitWithdraw(QStringLiteral("acct"), QStringLiteral("Alipay"));
         }},
        {"transfer", CommerceRoute::transfer, [this] { return api.transferCommission(500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal comes first and success follows on the same route, which shows that a
        // refused call leaves nothing behind that blocks the next one.
        standin::refuseCommerce(panel, c.route, QStringLiteral("Not allowed now"));
        EXPECT_EQ(failureText(c.call()), u"Not allowed now");
        standin::serveCommerce(panel, c.route, true);
        auto done = start(c.call());
        ASSERT_TRUE(waitUntil([&] { return done->done; }));
        // A failed call leaves no value while a declined one holds false, so this must be checked
        // before the value is read.
        ASSERT_TRUE(done->value) << "failed";
        EXPECT_TRUE(*done->value);
    }
    // The envelope's code alone refuses too.
    panel.enqueueApi(QStringLiteral("public/order/close"), PanelServer::tessivEnvelope(500, nullptr));
    // The envelope carries no message here, so the text is the operation's own.
    EXPECT_EQ(failureText(api.cancelOrder(QStringLiteral("T1"))), u"Failed to cancel order");
}

TEST_F(TessivOrders, WithdrawalSendsTheWholeBalance)
{
    // A balance of 0 ends the withdrawal after the user has been read: it fails, and nothing goes
    // to the withdrawal path.
    serveUser(Json{{"id", 1}, {"commission", 0}});
    EXPECT_EQ(failureText(api.submitWithdraw(QStringLiteral("acct"), QStringLiteral("Alipay"))),
              u"The withdrawal application failed");
    EXPECT_TRUE(panel.apiRequests(QStringLiteral("public/user/commission_withdraw")).isEmpty());
    // A transfer of 0 gives false instead of a failure with text.
    EXPECT_FALSE(awaitTask(api.transferCommission(0)));
    EXPECT_TRUE(panel.apiRequests(QStringLiteral("public/user/commission_withdraw")).isEmpty());

    // The balance may also come under this second name and as text; "1234" is sent on as the
    // number 1234.
    serveUser(Json{{"id", 1}, {"commission_balance", "1234"}});
    standin::serveCommerce(panel, CommerceRoute::withdraw, true);
    EXPECT_TRUE(awaitTask(api.submitWithdraw(QStringLiteral("me@pay"), QStringLiteral("Alipay"))));
    const Json sent = panel.apiRequests(QStringLiteral("public/user/commission_withdraw")).front().json();
    // The caller passes no amount: it is the balance just read. Method and account travel joined
    // in one text, "Alipay: me@pay".
    EXPECT_EQ(sent, (Json{{"amount", 1234}, {"content", "Alipay: me@pay"}}));
}

TEST_F(ClassicOrders, MoneyOperationsReadTheReply)
{
    struct Case {
        const char* name;
        HttpReply reply;
        std::optional<bool> result; // none: fails with text
        QString text;
    };
    // Text is true when it reads TRUE, and "yes" is not; a number is true when it is not zero, so
    // 2 passes and 0 does not. A refusal keeps the panel's text, while a body that is no map gives
    // the operation's own.
    const Case cases[] = {
        {"TRUE", PanelServer::classicOk("TRUE"), true, {}},
        {"yes", PanelServer::classicOk("yes"), false, {}},
        {"2", PanelServer::classicOk(2), true, {}},
        {"0", PanelServer::classicOk(0), false, {}},
        {"refused", PanelServer::classicFailure(QStringLiteral("Balance too low")), std::nullopt,
         QStringLiteral("Balance too low")},
        {"not a map", HttpReply::text("oops", 502), std::nullopt,
         QStringLiteral("Failed to transfer commission, server returned abnormal data")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reply for one call: the cases share a path, so a reply left over would answer the
        // next case.
        panel.enqueueApi(QStringLiteral("/user/transfer"), c.reply);
        if (c.result) {
            EXPECT_EQ(awaitTask(api.transferCommission(100)), *c.result);
        } else {
            EXPECT_EQ(failureText(api.transferCommission(100)), c.text);
        }
    }
    // The amount is passed on unchanged, as a form field.
    EXPECT_EQ(panel.apiRequests(QStringLiteral("/user/transfer")).front().form().queryItemValue("transfer_amount"),
              u"100");

    // A withdrawal that cannot reach the panel asks to look at the balance.
    panel.close();
    EXPECT_EQ(failureText(api.submitWithdraw(QStringLiteral("a"), QStringLiteral("m"))),
              u"Failed to get API request, please check balance info!");
}

// Trade numbers are values like any other: they reach the panel whole, whatever characters they hold.
TEST_F(ClassicOrders, TradeNumbersAreEncodedInAddresses)
{
    // Blank, &, =, +, # and % have a meaning in an address. Sent as they are, the & would start a
    // second field named id and the # would cut off the rest.
    const QString tradeNo = QStringLiteral("2024&id=7+1 #x/%");
    panel.enqueueApi(QStringLiteral("/user/order/check"), PanelServer::classicOk("3"));
    // The status arrives as the text "3" and is returned as a number.
    EXPECT_EQ(awaitTask(api.checkOrderStatus(tradeNo)), 3);
    EXPECT_EQ(panel.apiRequests(QStringLiteral("/user/order/check"))
                  .front()
                  .query.queryItemValue(QStringLiteral("trade_no"), QUrl::FullyDecoded),
              tradeNo);
    // A refusal is enough here, as the test looks at the address that was sent and not at the
    // order.
    panel.enqueueApi(QStringLiteral("/user/order/detail"), PanelServer::classicFailure(QStringLiteral("No order")));
    EXPECT_EQ(failureText(api.fetchOrderDetail(tradeNo)), u"No order");
    const HttpRequest detail = panel.apiRequests(QStringLiteral("/user/order/detail")).front();
    EXPECT_EQ(detail.query.queryItemValue(QStringLiteral("trade_no"), QUrl::FullyDecoded), tradeNo);
    // A single item proves that no part of the number was read as a field of its own.
    EXPECT_EQ(detail.query.queryItems().size(), 1);
}

TEST_F(TessivOrders, TradeNumbersAreEncodedInAddresses)
{
    // This number contains the field's own name, so without encoding the panel would see two
    // values, A and B. Comparing the full list of values catches that, where reading just the
    // first would show less.
    const QString orderNo = QStringLiteral("A&order_no=B");
    panel.enqueueApi(QStringLiteral("public/order/detail"),
                     PanelServer::tessivEnvelope(200, Json{{"order_no", "A&order_no=B"}, {"status", 5}}));
    // The tessiv panel has no separate check in this test: the status is read from the order
    // detail, where 5 stands for the classic 3.
    EXPECT_EQ(awaitTask(api.checkOrderStatus(orderNo)), 3);
    const HttpRequest sent = panel.apiRequests(QStringLiteral("public/order/detail")).front();
    EXPECT_EQ(sent.query.allQueryItemValues(QStringLiteral("order_no"), QUrl::FullyDecoded), QStringList{orderNo});
}

TEST_F(ClassicOrders, CreateOrderAndCheckout)
{
    // The data of the reply is the new trade number itself, and createOrder returns it as it is.
    panel.enqueueApi(QStringLiteral("/user/order/save"), PanelServer::classicOk("T100"));
    EXPECT_EQ(awaitTask(api.createOrder(7, QStringLiteral("month_price"), std::nullopt)), u"T100");
    const QUrlQuery fields = panel.apiRequests(QStringLiteral("/user/order/save")).front().form();
    EXPECT_EQ(fields.queryItemValue("plan_id"), u"7");
    EXPECT_EQ(fields.queryItemValue("coupon_code"), u"");

    panel.enqueueApi(QStringLiteral("/user/order/save"),
                     PanelServer::classicFailure(QStringLiteral("You have an unpaid order")));
    EXPECT_EQ(failureText(api.createOrder(7, QStringLiteral("month_price"), std::nullopt)),
              u"You have an unpaid order");

    // Here type and data are read from the top level of the reply. The type comes as the text "0"
    // and is handed on as the number 0.
    panel.enqueueApi(QStringLiteral("/user/order/checkout"),
                     HttpReply::json(Json{{"type", "0"}, {"data", "weixin://pay?x"}}));
    EXPECT_EQ(awaitTask(api.submitPayment(QStringLiteral("T100"), 3)), (Json{{"type", 0}, {"data", "weixin://pay?x"}}));
    const HttpRequest checkout = panel.apiRequests(QStringLiteral("/user/order/checkout")).front();
    // Both headers name the panel itself; the origin has no slash at its end, the referer has one.
    EXPECT_EQ(checkout.header("Origin"), panel.origin().toUtf8());
    EXPECT_EQ(checkout.header("Referer"), (panel.origin() + u'/').toUtf8());
    EXPECT_EQ(checkout.form().queryItemValue("method"), u"3");

    // Signed out last, since the calls above need the token. No reply is queued: the missing token
    // alone gives the failure.
    api.setToken(std::nullopt);
    EXPECT_EQ(failureText(api.createOrder(7, QStringLiteral("month_price"), std::nullopt)),
              u"Not logged in, unable to create order");
}

// What other screens show follows: an order made or cancelled tells of the orders, commission moved of the
// balances; a refused or unmade change tells of nothing.
TEST_F(ClassicOrders, OrdersAndBalancesThatChangeAreAnnounced)
{
    // Counted separately, so that a call announcing the wrong kind shows up as well as one
    // announcing nothing.
    int orders = 0;
    int balances = 0;
    QObject::connect(&api, &ApiService::ordersChanged, &api, [&] { ++orders; });
    QObject::connect(&api, &ApiService::balancesChanged, &api, [&] { ++balances; });
    struct Case {
        const char* name;
        QString path;
        HttpReply reply;
        // The result is dropped here, but the call must run to its end inside this function,
        // because the counters are read right after it.
        std::function<void()> call;
        int orders;
        int balances;
    };
    // An answer of false is no failure and still announces nothing, so the announcement hangs on
    // the result and not on having got a reply. No case raises both counters: a withdrawal opens
    // no order, and a top-up order moves no balance yet.
    const Case cases[] = {
        {"order made", QStringLiteral("/user/order/save"), PanelServer::classicOk("T1"),
         [this] { awaitTask(api.createOrder(7, QStringLiteral("month_price"), std::nullopt)); }, 1, 0},
        {"order refused", QStringLiteral("/user/order/save"), PanelServer::classicFailure(QStringLiteral("No")),
         [this] { failureText(api.createOrder(7, QStringLiteral("month_price"), std::nullopt)); }, 0, 0},
        {"top-up order", QStringLiteral("/user/order/save"), PanelServer::classicOk("T2"),
         [this] { awaitTask(api.createBalanceRechargeOrder(500, 1)); }, 1, 0},
        {"cancelled", QStringLiteral("/user/order/cancel"), PanelServer::classicOk(true),
         [this] { awaitTask(api.cancelOrder(QStringLiteral("T1"))); }, 1, 0},
        {"not cancelled", QStringLiteral("/user/order/cancel"), PanelServer::classicOk(false),
         [this] { awaitTask(api.cancelOrder(QStringLiteral("T1"))); }, 0, 0},
        {"transferred", QStringLiteral("/user/transfer"), PanelServer::classicOk(true),
         [this] { awaitTask(api.transferCommission(100)); }, 0, 1},
        {"not transferred", QStringLiteral("/user/transfer"), PanelServer::classicOk(false),
         [this] { awaitTask(api.transferCommission(100)); }, 0, 0},
        {"withdrawn", QStringLiteral("/user/ticket/withdraw"), PanelServer::classicOk(true),
         [this] { awaitTask(api.submitWithdraw(QStringLiteral("a"), QStringLiteral("m"))); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, so that the counts belong to one call.
        orders = 0;
        balances = 0;
        panel.enqueueApi(c.path, c.reply);
        c.call();
        EXPECT_EQ(orders, c.orders);
        EXPECT_EQ(balances, c.balances);
    }
}

TEST_F(TessivOrders, CreateOrderChecksItsArgumentsFirst)
{
    // This id is shared by the whole process, so one left by an earlier test could let the reset
    // order through.
    TessivHttp::lastUserSubscribeId.reset();
    EXPECT_EQ(failureText(api.createOrder(7, QStringLiteral("reset_price"), std::nullopt)), u"Failed to create order");
    EXPECT_EQ(failureText(api.createOrder(7, QStringLiteral("onetime_price"), std::nullopt)),
              u"Failed to create order");
    // Both periods are turned down before anything is sent to the purchase path.
    EXPECT_TRUE(panel.requests().isEmpty() || panel.apiRequests(QStringLiteral("public/order/purchase")).isEmpty());

    panel.enqueueApi(QStringLiteral("public/order/purchase"),
                     PanelServer::tessivEnvelope(200, Json{{"order_no", "N9"}}));
    // The period carries the quantity, so "tessiv_q_6" is sent as 6. The coupon loses its blanks,
    // and the plan number goes out as the text "7".
    EXPECT_EQ(awaitTask(api.createOrder(7, QStringLiteral("tessiv_q_6"), QStringLiteral("  SAVE "))), u"N9");
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/order/purchase")).front().json(),
              (Json{{"subscribe_id", "7"}, {"quantity", 6}, {"coupon", "SAVE"}}));
}

TEST_F(TessivOrders, PaymentMethodsFallBackToTheSecondPath)
{
    // The first path must fail for the second to be asked; the failure itself does not reach the
    // caller.
    panel.enqueueApi(QStringLiteral("public/portal/payment-method"),
                     PanelServer::tessivEnvelope(500, nullptr, QStringLiteral("down"), 500));
    panel.enqueueApi(QStringLiteral("public/user/order/getPaymentMethod"),
                     PanelServer::tessivEnvelope(200, Json{{"list",
                                                            {{{"id", 3},
                                                              {"name", "Card"},
                                                              {"platform", "stripe"},
                                                              {"payment", ""},
                                                              {"icon", "  "},
                                                              {"fee_percent", 2.5}}}}}));
    const QList<PaymentMethod> methods = awaitTask(api.fetchPaymentMethods());
    ASSERT_EQ(methods.size(), 1);
    // An empty payment is filled from the platform, the fee becomes text, and an icon of blanks
    // counts as none.
    EXPECT_EQ(methods[0].payment, u"stripe");
    EXPECT_EQ(methods[0].handlingFeePercent, u"2.5");
    EXPECT_FALSE(methods[0].icon);
}

TEST(TessivOrderAdapters, OrderRows)
{
    // A blank trade_no counts as missing: the order number takes its place and callback_no stays
    // null. Type 2 with quantity 6 gives "tessiv_q_6", the same form that createOrder turns back
    // into a quantity of 6.
    const Json order = TessivAdapters::orderRowToLegacyOrderJson(
        Json{{"order_no", "N1"}, {"trade_no", " "}, {"status", 3}, {"type", 2}, {"quantity", 6}, {"subscribe_id", 4}});
    EXPECT_EQ(order["trade_no"], "N1");
    EXPECT_TRUE(order["callback_no"].is_null());
    EXPECT_EQ(order["status"], 2);
    EXPECT_EQ(order["period"], "tessiv_q_6");
    EXPECT_EQ(order["plan"]["id"], 4);
    // With a real trade_no beside the order number, that trade_no becomes the callback number.
    EXPECT_EQ(TessivAdapters::orderRowToLegacyOrderJson(Json{{"trade_no", "T"}, {"order_no", "N"}})["callback_no"],
              "T");
    // Two states, 3 and 4, fall together on the classic 2, and both 1 and 6 give 0, so the mapping
    // cannot be turned round.
    const std::pair<int, int> statuses[] = {{2, 1}, {3, 2}, {4, 2}, {5, 3}, {1, 0}, {6, 0}};
    for (const auto& [tessiv, classic] : statuses) {
        EXPECT_EQ(TessivAdapters::orderStatusToLegacy(tessiv), classic) << tessiv;
    }
    // A reset ignores the quantity of 6, a new order without a quantity has a period of its own,
    // and type 9 gives an empty one.
    EXPECT_EQ(TessivAdapters::orderTypeToPeriod(3, 6), u"reset_price");
    EXPECT_EQ(TessivAdapters::orderTypeToPeriod(1, Json()), u"tessiv_new");
    EXPECT_EQ(TessivAdapters::orderTypeToPeriod(9, Json()), u"");
}

TEST(TessivOrderAdapters, CheckoutResults)
{
    struct Case {
        const char* name;
        Json body;
        std::optional<Json> result;
    };
    // Type 1 goes with a link or a finished payment, type 0 with text to show as a QR code. A
    // stated type of "qrcode" outweighs data that looks like a link, and an empty checkout_url
    // lets the stripe link step in.
    const Case cases[] = {
        {"link", Json{{"code", 200}, {"data", {{"checkout_url", "https://pay.example/c"}}}},
         Json{{"type", 1}, {"data", "https://pay.example/c"}}},
        {"qr text", Json{{"code", 200}, {"data", "weixin://x"}}, Json{{"type", 0}, {"data", "weixin://x"}}},
        {"qrcode type", Json{{"code", 200}, {"type", "qrcode"}, {"data", "https://pay.example/c"}},
         Json{{"type", 0}, {"data", "https://pay.example/c"}}},
        {"paid", Json{{"code", 200}, {"data", "Success"}}, Json{{"type", 1}, {"data", "Success"}}},
        {"stripe", Json{{"code", 200}, {"data", {{"checkout_url", ""}, {"stripe", {{"url", "https://s.example"}}}}}},
         Json{{"type", 1}, {"data", "https://s.example"}}},
        {"nothing", Json{{"code", 200}, {"data", nullptr}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TessivAdapters::checkoutResultFromEnvelope(c.body), c.result);
    }
    // A refusing code throws, whereas an accepted reply with nothing in it gives no result, so a
    // caller can tell the two apart.
    EXPECT_THROW(TessivAdapters::checkoutResultFromEnvelope(Json{{"code", 400}, {"message", "Closed"}}), MessageError);
    // The address gets https and loses its path "/v1/". The order number is put in quotes, which
    // are encoded: 123 becomes %22123%22.
    EXPECT_EQ(TessivAdapters::checkoutReturnUrl(QStringLiteral("panel.example/v1/"), QStringLiteral("123")),
              u"https://panel.example/#/payment?order_no=%22123%22");
    // A blank order number gives no address at all.
    EXPECT_FALSE(TessivAdapters::checkoutReturnUrl(QStringLiteral("panel.example"), QStringLiteral(" ")));
}

TEST_F(ClassicOrders, WithdrawConfig)
{
    panel.enqueueApi(QStringLiteral("/user/comm/config"),
                     PanelServer::classicOk(Json{{"currency_symbol", "¥"}, {"withdraw_methods", {"Alipay"}}}));
    EXPECT_EQ(awaitTask(api.fetchWithdrawConfig())["currency_symbol"], "¥");
    // The second fetch reads this second reply, so the classic configuration is asked for anew
    // each time here, unlike the tessiv one below.
    panel.enqueueApi(QStringLiteral("/user/comm/config"), PanelServer::classicOk(Json::array()));
    EXPECT_EQ(failureText(api.fetchWithdrawConfig()),
              u"Failed to get withdraw config, incorrect data format returned by server");
}

TEST_F(TessivOrders, WithdrawConfigFromTheSiteConfiguration)
{
    const QString site = QStringLiteral("common/site/config");
    // A handler and not a queued reply: it would answer a second request too, so a repeated fetch
    // shows in the count and not as a failure.
    panel.handleApi(site, [](const HttpRequest&) {
        return PanelServer::tessivEnvelope(200, Json{{"currency", {{"currency_symbol", "€"}}},
                                                     {"withdraw_methods", {"A"}},
                                                     {"invite", {{"withdraw_methods", {"B", "C"}}}},
                                                     {"withdraw", {{"methods", Json::array()}, {"list", {{"D", 1}}}}}});
    });
    // Taken before the first fetch, so the check at the end measures the difference and not the
    // total.
    const int before = panel.countTo(panel.apiPath(site));
    const Json config = awaitTask(api.fetchWithdrawConfig());
    // Methods are offered in several places; the ones under invite win over the top-level "A" and
    // the "D" in the withdraw list.
    EXPECT_EQ(config, (Json{{"currency_symbol", "€"}, {"withdraw_methods", {"B", "C"}}}));
    // The second fetch adds no request, because the site configuration from the first is used
    // again.
    awaitTask(api.fetchWithdrawConfig());
    EXPECT_EQ(panel.countTo(panel.apiPath(site)), before + 1);
}

} // namespace
} // namespace korvel::panel::test
