#include "pages/commerce/payment_page_controller.h"

#include "panel/api_fixture.h"
#include "panel_server/commerce_routes.h"

#include <QStringList>

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using standin::HttpRequest;
using standin::PanelServer;
using testing::settle;
using testing::start;
using testing::waitUntil;

// Records what the page would show; dialogs answer from scripted values.
class RecordingHost : public PaymentPageHost {
public:
    // Text alone is kept; duration and tone are dropped, so the tests do not pin them. Messages
    // and events sit in separate lists, so their order relative to each other is not recorded
    // either.
    QStringList snacks;
    // Held by shared pointer because the function handed out by windowSnackBar may be called after
    // the page has gone, or after a test has put a fresh host in place. A late message then lands
    // in the list it was made for, not in the new one.
    std::shared_ptr<QStringList> windowSnacks = std::make_shared<QStringList>();
    // Dialogs, browser, web view and leaving steps in the order the controller asked for them;
    // tests compare the whole list, so an extra or swapped step fails.
    QStringList events;
    // Three answers are possible: true accepts, false declines, and an empty value stands for a
    // dialog closed without a choice.
    std::optional<bool> changePlanAnswer = true;
    std::optional<bool> cancelAnswer = true;
    bool browserOpens = true;
    // This is merely the web view's claim. The controller still asks the panel for the order
    // status before it treats the order as paid.
    bool webViewSaysPaid = false;
    QList<QUrl> opened;
    // Kept whole so that a test can later call the callbacks a request carries, as the real dialog
    // would.
    QList<panel::CheckoutDialogRequest> dialogs;

    void showSnackBar(const QString& text, qint64, SnackTone) override { snacks.append(text); }
    std::function<void(const QString&, SnackTone)> windowSnackBar() override
    {
        // The closure copies the pointer and not this, so it stays valid without the host.
        auto list = windowSnacks;
        return [list](const QString& text, SnackTone) { list->append(text); };
    }
    QCoro::Task<std::optional<bool>> confirmChangePlan(bool deducts) override
    {
        events.append(deducts ? QStringLiteral("changePlan(deducts)") : QStringLiteral("changePlan"));
        // Nothing is awaited in these overrides, so the scripted answer is ready as soon as the
        // call returns.
        co_return changePlanAnswer;
    }
    QCoro::Task<std::optional<bool>> confirmCancelOrder() override
    {
        events.append(QStringLiteral("confirmCancel"));
        co_return cancelAnswer;
    }
    QCoro::Task<bool> openExternal(QUrl url) override
    {
        opened.append(url);
        events.append(QStringLiteral("browser"));
        co_return browserOpens;
    }
    QCoro::Task<bool> openPaymentWebView(QUrl url, QString) override
    {
        opened.append(url);
        events.append(QStringLiteral("webView"));
        co_return webViewSaysPaid;
    }
    QCoro::Task<> showCheckoutDialog(panel::CheckoutDialogRequest request) override
    {
        // The QR content becomes part of the event name, so one string shows both which dialog
        // came up and what it would display. This has to run before the next line, which moves the
        // request away.
        events.append(request.isQrCode ? QStringLiteral("qrDialog:") + request.qrCode : QStringLiteral("dialog"));
        dialogs.append(std::move(request));
        co_return;
    }
    void closePage(std::optional<bool> result) override
    {
        // Gives close(true), close(false) or close(none), keeping a page closed without a result
        // apart from one closed with false.
        events.append(QStringLiteral("close(%1)").arg(result ? (*result ? "true" : "false") : "none"));
    }
    void popToFirst() override { events.append(QStringLiteral("popToFirst")); }
    void paymentSucceeded() override { events.append(QStringLiteral("paymentSucceeded")); }
};

// Fees are passed as Json so a test can send them as the text a panel may send, such as "2.5", or
// leave them null for no fee.
Json methodJson(qint64 id, const char* name, Json percent = nullptr, Json fixed = nullptr)
{
    return Json{{"id", id},
                {"name", name},
                {"payment", "Pay"},
                {"handling_fee_percent", percent},
                {"handling_fee_fixed", fixed}};
}

// Amounts are in hundredths of the currency unit, so 1000 is shown as 10.00. Of the status values
// used here, 0 is waiting for payment, 2 cancelled and 3 completed. Type 3 is the one that makes
// the page ask about a change of plan.
Json orderJson(const char* tradeNo, qint64 total, qint64 status = 0, qint64 type = 1)
{
    return Json{{"id", 7},
                {"user_id", 1},
                {"plan_id", 3},
                {"type", type},
                {"period", "month_price"},
                {"trade_no", tradeNo},
                {"total_amount", total},
                {"status", status},
                {"commission_status", 0},
                {"commission_balance", 0},
                {"created_at", 1},
                {"updated_at", 1},
                {"try_out_plan_id", 0}};
}

class PaymentPageTest : public ApiFixture {
protected:
    // The default lets TEST_F build the fixture without arguments, while the derived fixture
    // passes its own panel kind.
    explicit PaymentPageTest(PanelKind kind = PanelKind::v2board) : ApiFixture(kind)
    {
        api.setToken(QStringLiteral("t"));
    }

    // A second call builds the new controller before the old one is destroyed, and a reference
    // returned earlier is dangling from then on. Loops therefore take a new reference each round.
    PaymentPageController& open(PaymentPageArgs args)
    {
        PaymentPageController::Services services;
        services.api = &api;
        services.clock = &clock;
        // Passed as a function rather than a value, so a test can change the symbol while the page
        // is open.
        services.currencySymbol = [this] { return symbol; };
        services.isTessiv = [this] { return api.isTessiv(); };
        page = std::make_unique<PaymentPageController>(std::move(args), services, host);
        page->start();
        return *page;
    }

    void waitLoaded()
    {
        // A failed ASSERT here leaves just this helper and the calling test runs on. The end of
        // loading also does not promise that the order has arrived, which is why tests that need
        // it wait for orderDetail separately.
        ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    }

    // The classic checkout answers with "type" and "data" at the top; Tessiv in its envelope.
    void serveCheckout(const Json& reply)
    {
        if (api.isTessiv()) {
            standin::serveCommerce(panel, CommerceRoute::checkout, reply);
        } else {
            panel.enqueueApi(QStringLiteral("/user/order/checkout"), standin::HttpReply::json(reply));
        }
    }

    // Both amounts are in hundredths: listAmount becomes the struck price and amount the sum to
    // pay. Plan and period match those in orderJson, so the page's arguments and the loaded order
    // agree.
    static PaymentPageArgs args(const char* orderNo, qint64 listAmount, qint64 amount)
    {
        PaymentPageArgs a;
        a.orderNo = QString::fromLatin1(orderNo);
        a.planId = 3;
        a.period = QStringLiteral("month_price");
        a.listAmount = listAmount;
        a.amount = amount;
        return a;
    }

    // Returns the first row of that kind. The marker for a missing row keeps it distinct from a
    // row that is present with an empty value.
    QString rowValue(PaymentPageController::RowKind kind) const
    {
        for (const auto& row : page->orderInfoRows()) {
            if (row.kind == kind) {
                return row.value;
            }
        }
        return QStringLiteral("<none>");
    }
    QStringList rowLabels() const
    {
        QStringList labels;
        for (const auto& row : page->orderInfoRows()) {
            labels.append(row.label);
        }
        return labels;
    }

    QString symbol = QStringLiteral("¥");
    RecordingHost host;
    // Declared after the symbol and the host, so it is destroyed before them; the controller uses
    // both for as long as it lives.
    std::unique_ptr<PaymentPageController> page;
};

class TessivPaymentPageTest : public PaymentPageTest {
protected:
    TessivPaymentPageTest() : PaymentPageTest(PanelKind::tessiv) {}
};

// Amounts are whole hundredths and the sign goes in front of the symbol: 123456 gives ¥1234.56,
// -500 gives -¥5.00 and 7 is padded to ¥0.07. A missing amount becomes words, not zero.
TEST_F(PaymentPageTest, PricesKeepTheirSign)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array());
    auto& p = open(args("", 0, 0));
    waitLoaded();
    EXPECT_EQ(p.formatPrice(123456), u"¥1234.56");
    EXPECT_EQ(p.formatPrice(-500), u"-¥5.00");
    EXPECT_EQ(p.formatPrice(7), u"¥0.07");
    EXPECT_EQ(p.formatPrice(std::nullopt), u"Not available");
    // With the symbol cleared the price falls back to ¥, so no amount appears without a currency.
    // The change takes effect at once because the symbol is read when formatting.
    symbol.clear();
    EXPECT_EQ(p.formatPrice(100), u"¥1.00");
    symbol = QStringLiteral("$");
    EXPECT_EQ(p.formatPrice(100), u"$1.00");
}

// The classic panel has no order to read without a number, so none is requested and none is made
// up. List and final price differ by 500, yet no deduction row appears, because that row is shown
// for Tessiv.
TEST_F(PaymentPageTest, ClassicPageWithoutOrderNumberAsksNoOrder)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("", 3000, 2500));
    waitLoaded();
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::orderDetail).isEmpty());
    EXPECT_FALSE(p.orderDetail());
    // Struck list price, no discount row under the classic family, the final amount, no status.
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::strikethrough), u"¥30.00");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::deduction), u"<none>");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::finalAmount), u"¥25.00");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::status), u"<none>");
    EXPECT_FALSE(rowLabels().contains(u"Trade number"));
}

// Tessiv creates the order when the user pays, so until then the page shows one it built from its
// arguments: status 0 and a total of 2500. The deduction row is the difference of the two prices,
// 2500 - 3000 = -500, shown as -¥5.00. There is no trade number to show yet.
TEST_F(TessivPaymentPageTest, PendingPurchaseIsBuiltLocally)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("", 3000, 2500));
    waitLoaded();
    ASSERT_TRUE(p.orderDetail());
    EXPECT_EQ(p.orderDetail()->status, 0);
    EXPECT_EQ(p.orderDetail()->totalAmount, 2500);
    EXPECT_FALSE(rowLabels().contains(u"Trade number"));
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::strikethrough), u"¥30.00");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::deduction), u"-¥5.00");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::finalAmount), u"¥25.00");
    EXPECT_EQ(rowValue(PaymentPageController::RowKind::status), u"Waiting for payment");
}

TEST_F(PaymentPageTest, LoadedOrderShowsItsDeductionsAndFee)
{
    Json order = orderJson("T1", 1000);
    order["surplus_amount"] = 200;
    // A zero amount gets no row, so the labels expected below contain no discount line.
    order["discount_amount"] = 0;
    order["balance_amount"] = 300;
    order["handling_amount"] = 50;
    standin::serveCommerce(panel, CommerceRoute::orderDetail, order);
    standin::serveCommerce(panel, CommerceRoute::paymentMethods,
                           Json::array({methodJson(1, "Card", "2.5"), methodJson(2, "Fixed", nullptr, "100"),
                                        methodJson(3, "Fraction", nullptr, "1.5")}));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
    EXPECT_EQ(rowLabels(), (QStringList{"Order information", "Trade number", "Original price", "Old plan deduction:",
                                        "Balance deduction", "Handling amount", "Amount to pay:", "Status"}));
    // An unpaid order is not enough to enable the button; a method has to be selected first.
    EXPECT_FALSE(p.isPayEnabled());

    struct Case {
        int index;
        const char* button;
    };
    // Each fee is worked out from the order total of 1000. 2.5 percent is 25, giving 1025 or
    // ¥10.25; a fixed 100 gives 1100 or ¥11.00. The fixed "1.5" is not a whole number of
    // hundredths and is ignored, leaving ¥10.00 and an empty fee label. The order's own
    // handling_amount of 50 has a row but is not added to the button.
    for (const Case c : {Case{0, "Pay now ¥10.25"}, Case{1, "Pay now ¥11.00"}, Case{2, "Pay now ¥10.00"}}) {
        SCOPED_TRACE(c.button);
        p.selectPaymentMethod(p.paymentMethods().at(c.index));
        EXPECT_EQ(p.payButtonText(), QString::fromUtf8(c.button));
        EXPECT_TRUE(p.isPayEnabled());
    }
    EXPECT_EQ(p.handlingFeeLabel(p.paymentMethods().at(0)), u"Handling amount: 2.5%");
    EXPECT_TRUE(p.handlingFeeLabel(p.paymentMethods().at(2)).isEmpty());
}

// With a total of 0 and no deductions or fee, the final amount would tell the user nothing, so its
// row is left out.
TEST_F(PaymentPageTest, FinalAmountHiddenForAFreeOrderWithoutExtras)
{
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 0));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("T1", 0, 0));
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
    EXPECT_FALSE(p.shouldShowFinalAmount());
}

TEST_F(PaymentPageTest, LoadFailuresShowTheErrorViewAndRetryRecovers)
{
    standin::refuseCommerce(panel, CommerceRoute::orderDetail, QStringLiteral("Order gone"));
    standin::refuseCommerce(panel, CommerceRoute::paymentMethods, QStringLiteral("Exception: No methods"));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    // The order and the methods are asked for separately, so the end of loading alone does not
    // prove that the order request was made.
    ASSERT_TRUE(waitUntil([&] { return standin::commerceRequests(panel, CommerceRoute::orderDetail).size() == 1; }));
    settle();
    ASSERT_TRUE(p.errorMessage());
    // Two loads have failed, and comparing just the beginning leaves open which of them the
    // message describes. The next check makes sure the raw "Exception: " prefix does not reach the
    // user.
    EXPECT_TRUE(p.errorMessage()->startsWith(u"Failed to get"));
    EXPECT_FALSE(p.errorMessage()->contains(u"Exception: "));

    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    p.retryInitialLoad();
    // Checked without waiting: the retry has to switch to the loading view and drop the old error
    // within the call itself, before any reply.
    EXPECT_TRUE(p.isLoading());
    EXPECT_FALSE(p.errorMessage());
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
    EXPECT_FALSE(p.errorMessage());
    EXPECT_EQ(p.paymentMethods().size(), 1);
}

TEST_F(PaymentPageTest, RefreshIsSpacedAndAnEmptyMethodListKeepsTheOldOne)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("", 1000, 1000));
    waitLoaded();

    // An empty list counts as a successful refresh with a warning. The known method stays, so the
    // user can still pay.
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array());
    p.refresh();
    EXPECT_TRUE(p.isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !p.isRefreshing(); }));
    EXPECT_EQ(p.paymentMethods().size(), 1);
    EXPECT_EQ(host.snacks, (QStringList{"No payment method", "Refresh successful"}));

    host.snacks.clear();
    // The messages fit a gap of 1500 ms after the last accepted refresh. At 400 ms, 1100 remain
    // and round up to 2 seconds; at 1200 ms, 300 remain and round up to 1. At 1500 ms the refresh
    // goes through, which also shows that a refused press does not restart the gap.
    clock.advance(400);
    p.refresh();
    clock.advance(800);
    p.refresh();
    // Never "wait 0 seconds": what is left is rounded up.
    EXPECT_EQ(host.snacks,
              (QStringList{"Please wait 2 seconds before refreshing", "Please wait 1 seconds before refreshing"}));
    EXPECT_FALSE(p.isRefreshing());
    // One request from the initial load and one from the accepted refresh; the presses that came
    // too early sent nothing.
    EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::paymentMethods).size(), 2);

    clock.advance(300);
    standin::refuseCommerce(panel, CommerceRoute::paymentMethods, QStringLiteral("Down"));
    p.refresh();
    ASSERT_TRUE(waitUntil([&] { return !p.isRefreshing(); }));
    ASSERT_EQ(host.snacks.size(), 3);
    EXPECT_EQ(host.snacks.last(), u"Refresh failed: Failed to get payment method: Down");
    // Unlike an empty list, a failed refresh also sets the page's error besides showing the
    // message.
    EXPECT_TRUE(p.errorMessage());
}

// The roads of a checkout reply, table-driven.
TEST_F(PaymentPageTest, CheckoutRoads)
{
    struct Case {
        const char* name;
        Json checkout;
        bool browserOpens;
        bool webViewSaysPaid;
        // Null means the panel is given no status to serve in that row. A 0 is a real answer,
        // still unpaid, and is not treated as null below.
        Json statusAfterWebView; // the order status the panel reports after the web view
        QStringList events;
        QStringList snacks;
    };
    // The word "success" in data wins over any type, even 0, which otherwise means a QR code.
    // Links go to the browser, then the web view if that fails, with the checkout dialog following
    // unless the payment is confirmed. Payment confirmed after the web view leaves the page at
    // once, while direct success waits on the clock, which is why its row has no popToFirst. An
    // address without a web scheme is never handed to the browser or the web view.
    const Case cases[] = {
        {"QR code", Json{{"type", 0}, {"data", "QRDATA"}}, true, false, nullptr, {"qrDialog:QRDATA"}, {}},
        {"url word",
         Json{{"type", "url"}, {"data", "https://pay.example/x"}},
         true,
         false,
         nullptr,
         {"browser", "dialog"},
         {"Redirecting to payment page, please complete the payment in the browser"}},
        {"data decides before type",
         Json{{"type", 0}, {"data", "success"}},
         true,
         false,
         nullptr,
         {"paymentSucceeded"},
         {"Payment successful, please wait for the subscription to be updated"}},
        {"no type is a link",
         Json{{"data", "https://pay.example/y"}},
         true,
         false,
         nullptr,
         {"browser", "dialog"},
         {"Redirecting to payment page, please complete the payment in the browser"}},
        {"type 2 is a link",
         Json{{"type", 2}, {"data", "https://pay.example/z"}},
         true,
         false,
         nullptr,
         {"browser", "dialog"},
         {"Redirecting to payment page, please complete the payment in the browser"}},
        {"browser fails, web view closed",
         Json{{"type", 1}, {"data", "https://pay.example/w"}},
         false,
         false,
         nullptr,
         {"browser", "webView", "dialog"},
         {"Unable to open external browser, opening in built-in browser"}},
        {"web view paid and the panel agrees",
         Json{{"type", 1}, {"data", "https://pay.example/w"}},
         false,
         true,
         3,
         {"browser", "webView", "paymentSucceeded", "popToFirst"},
         {"Unable to open external browser, opening in built-in browser"}},
        {"web view claims paid, the panel does not",
         Json{{"type", 1}, {"data", "https://pay.example/w"}},
         false,
         true,
         0,
         {"browser", "webView", "dialog"},
         {"Unable to open external browser, opening in built-in browser"}},
        {"no web scheme",
         Json{{"type", 1}, {"data", "javascript:alert(1)"}},
         true,
         false,
         nullptr,
         {},
         {"Failed to open payment page: javascript:alert(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, because the controller of the previous round is still alive and
        // refers to this same object until open replaces it.
        host = RecordingHost{};
        host.browserOpens = c.browserOpens;
        host.webViewSaysPaid = c.webViewSaysPaid;
        standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
        standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
        auto& p = open(args("T1", 1000, 1000));
        waitLoaded();
        ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
        if (!c.statusAfterWebView.is_null()) {
            standin::serveCommerce(panel, CommerceRoute::orderStatus, c.statusAfterWebView);
        }
        serveCheckout(c.checkout);
        p.selectPaymentMethod(p.paymentMethods().front());
        p.submitPayment();
        // The flag is set before submitPayment returns, so a second press cannot slip in while the
        // reply is on its way.
        EXPECT_TRUE(p.isSubmitting());
        EXPECT_FALSE(p.isPayEnabled());
        // Rows that expect no events meet the size condition at once, so the end of submitting has
        // to be waited for as well. The wait stops at the expected count, and the settle after it
        // gives a surplus event the chance to show up and fail the comparison.
        ASSERT_TRUE(waitUntil([&] { return !p.isSubmitting() && host.events.size() >= c.events.size(); }));
        settle();
        EXPECT_EQ(host.events, c.events);
        EXPECT_EQ(host.snacks, c.snacks);
        // The panel keeps the requests of earlier rounds, so the last one belongs to this row.
        EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::checkout)
                      .last()
                      .form()
                      .queryItemValue(QStringLiteral("trade_no")),
                  u"T1");
    }
}

// Success is reported first, the page is left 1000 ms later, and the thanks follow after another
// 500 ms. Checking at 999 and again at 1000 pins the exact moment.
TEST_F(PaymentPageTest, DirectSuccessLeavesAfterASecondAndThanksLater)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Balance")}));
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    serveCheckout(Json{{"type", -1}, {"data", true}});
    p.selectPaymentMethod(p.paymentMethods().front());
    p.submitPayment();
    ASSERT_TRUE(waitUntil([&] { return host.events.contains(u"paymentSucceeded"); }));
    clock.advance(999);
    EXPECT_FALSE(host.events.contains(u"popToFirst"));
    clock.advance(1);
    EXPECT_TRUE(host.events.contains(u"popToFirst"));
    // The page is gone by now; the message still comes, 500 ms later.
    page.reset();
    // The thanks go through the function obtained from windowSnackBar, not through the page's own
    // snack bar, so destroying the controller does not lose them.
    EXPECT_TRUE(host.windowSnacks->isEmpty());
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return !host.windowSnacks->isEmpty(); }));
    EXPECT_EQ(host.windowSnacks->front(), u"Buy successful, please wait for the subscription to be updated");
}

// The order paid or cancelled elsewhere (the orders list) while the page stays open: read again, it shows the new
// state without the loading view or a message, and offers no payment.
TEST_F(PaymentPageTest, AnOrderPaidElsewhereIsShownPaidWhenReadAgain)
{
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
    p.selectPaymentMethod(p.paymentMethods().front());
    EXPECT_TRUE(p.isPayEnabled());
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000, 3));
    p.reloadOrder();
    EXPECT_FALSE(p.isLoading());
    // The old order stays in place while the new one is read, so orderDetail can be dereferenced
    // during the wait.
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail()->status == 3; }));
    EXPECT_FALSE(p.isPayEnabled());
    EXPECT_EQ(p.orderInfoRows().last().value, u"Completed");
    EXPECT_TRUE(host.snacks.isEmpty());

    // A failed read keeps the order shown.
    standin::refuseCommerce(panel, CommerceRoute::orderDetail, QStringLiteral("down"));
    // A failed read leaves no visible trace to wait for, so the test counts requests from here to
    // know that the read took place.
    const auto before = standin::commerceRequests(panel, CommerceRoute::orderDetail).size();
    p.reloadOrder();
    ASSERT_TRUE(
        waitUntil([&] { return standin::commerceRequests(panel, CommerceRoute::orderDetail).size() > before; }));
    settle();
    EXPECT_EQ(p.orderDetail()->status, 3);
    EXPECT_FALSE(p.errorMessage());
    EXPECT_TRUE(host.snacks.isEmpty());
}

// Declining and closing the dialog without a choice have the same effect: submitting ends and no
// checkout is sent.
TEST_F(PaymentPageTest, ChangeOfPlanAsksFirst)
{
    Json order = orderJson("T1", 1000, 0, 3);
    // This leftover value of the old plan is what makes the question mention a deduction, recorded
    // as changePlan(deducts).
    order["surplus_amount"] = 100;
    for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        host = RecordingHost{};
        host.changePlanAnswer = answer;
        standin::serveCommerce(panel, CommerceRoute::orderDetail, order);
        standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
        auto& p = open(args("T1", 1000, 1000));
        waitLoaded();
        ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
        p.selectPaymentMethod(p.paymentMethods().front());
        p.submitPayment();
        ASSERT_TRUE(waitUntil([&] { return !host.events.isEmpty(); }));
        settle();
        EXPECT_EQ(host.events, QStringList{"changePlan(deducts)"});
        EXPECT_FALSE(p.isSubmitting());
    }
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::checkout).isEmpty());
}

// The panel's reason is passed on behind a fixed prefix, and submitting is already over when the
// message appears, so the user can try again.
TEST_F(PaymentPageTest, CheckoutFailureIsReported)
{
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    standin::refuseCommerce(panel, CommerceRoute::checkout, QStringLiteral("Gateway closed"));
    p.selectPaymentMethod(p.paymentMethods().front());
    p.submitPayment();
    ASSERT_TRUE(waitUntil([&] { return !host.snacks.isEmpty(); }));
    EXPECT_EQ(host.snacks.front(), u"Payment failed: Gateway closed");
    EXPECT_FALSE(p.isSubmitting());
}

// The first press creates order N1 and then fails at checkout. The second has to reuse N1, so the
// panel ends up with one purchase and two checkouts; a new purchase on each try would leave the
// user with several unpaid orders.
TEST_F(TessivPaymentPageTest, OneOrderIsMadeHoweverOftenPayIsPressed)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(4, "Card")}));
    PaymentPageArgs a = args("", 1000, 1000);
    a.quantity = 3;
    auto& p = open(a);
    waitLoaded();
    panel.enqueueApi(QStringLiteral("public/order/purchase"),
                     PanelServer::tessivEnvelope(200, Json{{"order_no", "N1"}}));
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("N1", 1000));
    standin::refuseCommerce(panel, CommerceRoute::checkout, QStringLiteral("Try later"));
    p.selectPaymentMethod(p.paymentMethods().front());
    p.submitPayment();
    ASSERT_TRUE(waitUntil([&] { return !host.snacks.isEmpty(); }));
    // The page was opened without a number, so this one comes from the purchase reply and survives
    // the failed checkout.
    EXPECT_EQ(p.effectiveOrderNo(), u"N1");

    // Tessiv names the QR content in its data.
    serveCheckout(Json{{"type", 0}, {"qrcode", "QR"}});
    p.submitPayment();
    ASSERT_TRUE(waitUntil([&] { return host.events.contains(u"qrDialog:QR"); }));
    EXPECT_EQ(panel.apiRequests(QStringLiteral("public/order/purchase")).size(), 1);
    EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::checkout).size(), 2);
}

TEST_F(PaymentPageTest, DialogCallbacksAskTheStatusAndCancel)
{
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("T1", 1000, 1000));
    waitLoaded();
    serveCheckout(Json{{"type", 0}, {"data", "Q"}});
    p.selectPaymentMethod(p.paymentMethods().front());
    p.submitPayment();
    ASSERT_TRUE(waitUntil([&] { return host.dialogs.size() == 1; }));
    // A copy, so the callbacks can still be called once the controller has been destroyed.
    panel::CheckoutDialogRequest dialog = host.dialogs.front();
    EXPECT_EQ(dialog.tradeNo, u"T1");

    standin::serveCommerce(panel, CommerceRoute::orderStatus, 0);
    // A blank number still yields the served status 0; -1 is kept for a status that could not be
    // obtained, as the next call shows.
    EXPECT_EQ(testing::awaitTask(dialog.orderStatus(QStringLiteral("  "))), 0);
    standin::refuseCommerce(panel, CommerceRoute::orderStatus, QStringLiteral("no"));
    EXPECT_EQ(testing::awaitTask(dialog.orderStatus(QStringLiteral("T1"))), -1);

    standin::serveCommerce(panel, CommerceRoute::cancelOrder, false);
    // The panel answered but declined, which counts as a failed cancel: the callback returns false
    // and the user is told.
    EXPECT_FALSE(testing::awaitTask(dialog.cancelOrder()));
    EXPECT_EQ(host.snacks.last(), u"Order cancel failed, please try again later");

    standin::serveCommerce(panel, CommerceRoute::cancelOrder, true);
    EXPECT_TRUE(testing::awaitTask(dialog.cancelOrder()));
    EXPECT_EQ(host.snacks.last(), u"Order canceled");
    // The callback returns true straight away, while the page closes 300 ms later with the result
    // false, since nothing was paid.
    clock.advance(299);
    EXPECT_FALSE(host.events.contains(u"close(false)"));
    clock.advance(1);
    EXPECT_TRUE(host.events.contains(u"close(false)"));

    // Once the page is gone the callbacks do nothing.
    page.reset();
    EXPECT_EQ(testing::awaitTask(dialog.orderStatus(QStringLiteral("T1"))), -1);
    // The panel was last set to accept a cancel, so false here comes from the missing page and not
    // from the reply.
    EXPECT_FALSE(testing::awaitTask(dialog.cancelOrder()));
}

TEST_F(PaymentPageTest, LeavingAnUnpaidOrder)
{
    struct Case {
        const char* name;
        qint64 status;
        std::optional<qint64> statusNow; // the panel's answer when asked before leaving; none: it fails
        std::optional<bool> answer;
        // Empty means that no cancel request may be sent in that row; the request count below
        // checks it.
        std::optional<Json> cancelReply;
        bool leaves;
    };
    // An order that was finished when read is left without a question. One read as unpaid is
    // checked with the panel first, and a status of 2 or 3 there also means leaving without a
    // question. If the status cannot be had, the user is asked as for an unpaid order. Staying is
    // the result when the user declines or the panel refuses the cancel.
    const Case cases[] = {
        {"completed leaves at once", 3, 3, true, std::nullopt, true},
        {"cancelled leaves at once", 2, 2, true, std::nullopt, true},
        {"unpaid, Return", 0, 0, false, std::nullopt, false},
        {"unpaid, tap outside", 0, 0, std::nullopt, std::nullopt, false},
        {"unpaid, cancel accepted", 0, 0, true, Json(true), true},
        {"unpaid, cancel refused", 0, 0, true, Json(false), false},
        {"unpaid when read, paid since: nothing to cancel", 0, 3, true, std::nullopt, true},
        {"unpaid when read, cancelled since", 0, 2, true, std::nullopt, true},
        {"status unknown: asks as before", 0, std::nullopt, true, Json(true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost{};
        host.cancelAnswer = c.answer;
        standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000, c.status));
        standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
        // Asked only for an order still unpaid when read.
        if (c.status == 0 && c.statusNow) {
            standin::serveCommerce(panel, CommerceRoute::orderStatus, *c.statusNow);
        } else if (c.status == 0) {
            standin::refuseCommerce(panel, CommerceRoute::orderStatus, QStringLiteral("down"));
        }
        auto& p = open(args("T1", 1000, 1000));
        waitLoaded();
        ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
        const auto before = standin::commerceRequests(panel, CommerceRoute::cancelOrder).size();
        if (c.cancelReply) {
            standin::serveCommerce(panel, CommerceRoute::cancelOrder, *c.cancelReply);
        }
        EXPECT_EQ(testing::awaitTask(p.handleBackPressed()), c.leaves);
        // A failed status question counts as 0 here, still unpaid, so the dialog is expected. With
        // status 0 when read and 3 now, the right side is false and no dialog may appear.
        EXPECT_EQ(host.events.contains(u"confirmCancel"), c.status == 0 && c.statusNow.value_or(0) == 0);
        // Requests add up over the rounds, so the difference to the earlier count is compared.
        EXPECT_EQ(standin::commerceRequests(panel, CommerceRoute::cancelOrder).size() - before, c.cancelReply ? 1 : 0);
        // Messages are allowed just where a cancel was sent; leaving or staying without one has to
        // be silent.
        EXPECT_TRUE(host.snacks.isEmpty() || c.cancelReply) << host.snacks.join(u'|').toStdString();
        settle();
    }
}

// Back is refused during both loading and submitting, since leaving in the middle of a checkout
// would lose track of its outcome.
TEST_F(PaymentPageTest, BackIsIgnoredWhileACheckoutRuns)
{
    standin::serveCommerce(panel, CommerceRoute::orderDetail, orderJson("T1", 1000));
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("T1", 1000, 1000));
    EXPECT_FALSE(testing::awaitTask(p.handleBackPressed())); // still loading
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return p.orderDetail().has_value(); }));
    serveCheckout(Json{{"type", 0}, {"data", "Q"}});
    p.selectPaymentMethod(p.paymentMethods().front());
    p.submitPayment();
    ASSERT_TRUE(p.isSubmitting());
    EXPECT_FALSE(testing::awaitTask(p.handleBackPressed()));
    // Asking for the status during a submit gives -1, the same value as a failed question, so
    // callers need no separate case.
    EXPECT_EQ(testing::awaitTask(p.checkOrderStatus(QStringLiteral("T1"))), -1);
    // Lets the checkout finish while the host and the panel still exist, before the fixture is
    // taken down.
    ASSERT_TRUE(waitUntil([&] { return !p.isSubmitting(); }));
}

// The locally built order has status 0 like a real unpaid one, but the panel knows nothing of it.
// The page may therefore be left without a question, and no cancel is sent for an order that does
// not exist.
TEST_F(TessivPaymentPageTest, LeavingAPurchaseNotYetOrderedSendsNoCancel)
{
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({methodJson(1, "Card")}));
    auto& p = open(args("", 1000, 1000));
    waitLoaded();
    EXPECT_TRUE(testing::awaitTask(p.handleBackPressed()));
    EXPECT_FALSE(host.events.contains(u"confirmCancel"));
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::cancelOrder).isEmpty());
}

} // namespace
} // namespace korvel::commerce::test
