/*
 * Runs the purchase of a traffic reset against the panel server and compares everything the user
 * would see, in order. A successful run asks for confirmation, shows the loading dialog, fetches
 * the plan, saves the order, closes the dialog and opens the payment page; a failure ends in an
 * error bar instead. RecordingHost turns each visible step into a line of text, so one list
 * comparison also catches a missing, doubled or misplaced step. Replies must be queued before
 * buy(), which waits for the whole flow.
 */
#include "panel/api_fixture.h"
#include "l10n/app_localizations.h"
#include "panel/reset_traffic_purchase.h"

namespace korvel::panel::test {
namespace {

// Stands in for the screen that starts the purchase: it records what the flow does, in order, and answers as
// scripted.
class RecordingHost : public ResetTrafficHost {
public:
    // The tests flip this to make the screen disappear; the flow learns of it through isMounted().
    bool mounted = true;
    bool confirms = true;
    // Called when the loading dialog shows (a test may take the screen away there).
    std::function<void()> onLoading;
    QStringList events;
    QList<PaymentPageRequest> pages;

    bool isMounted() const override { return mounted; }
    void showSnackBar(const QString& text, qint64) override { events << QStringLiteral("snack: ") + text; }
    // These three record nothing, so a call to one of them would not show up in the event lists.
    QCoro::Task<bool> openExternal(QUrl) override { co_return false; }
    QCoro::Task<bool> openPaymentWebView(QUrl) override { co_return false; }
    QCoro::Task<> showCheckoutDialog(CheckoutDialogRequest) override { co_return; }
    // The strings are taken by value because a coroutine keeps its parameters in its own frame,
    // where a reference could outlive its target. Only the title goes into the events; the message
    // is checked here by its beginning.
    QCoro::Task<bool> confirm(QString title, QString message) override
    {
        events << QStringLiteral("confirm: ") + title;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Traffic reset package does not extend")));
        co_return confirms;
    }
    void showLoading(const QString& text) override
    {
        events << QStringLiteral("loading: ") + text;
        // Runs after the event is recorded, so "loading" stays in the list even when the callback
        // takes the screen away.
        if (onLoading) {
            onLoading();
        }
    }
    void closeLoading() override { events << QStringLiteral("loading closed"); }
    void showErrorSnackBar(const QString& text, bool withOrdersAction) override
    {
        // The suffix makes the orders action visible in the plain text comparison.
        events << QStringLiteral("error: ") + text + (withOrdersAction ? QStringLiteral(" [Orders]") : QString());
    }
    QCoro::Task<> openPaymentPage(PaymentPageRequest request) override
    {
        events << QStringLiteral("payment page");
        pages << request;
        co_return;
    }
};

class ResetTrafficPurchaseTest : public ApiFixture {
protected:
    ResetTrafficPurchaseTest()
    {
        // The expected events are English texts, so the language has to be loaded before a flow
        // runs.
        l10n::AppLocalizations::load({QStringLiteral("en"), std::nullopt, std::nullopt});
        api.setToken(QStringLiteral("t"));
    }

    void servePlan(const Json& plan, qint64 delayMs = 0)
    {
        panel.enqueueApi(QStringLiteral("/user/plan/fetch"), PanelServer::classicOk(plan).delayed(delayMs));
    }
    int planRequests() const { return panel.apiRequests(QStringLiteral("/user/plan/fetch")).size(); }
    void buy(qint64 planId) { awaitTask(startResetTrafficPurchase(api, host, planId, clock)); }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

TEST_F(ResetTrafficPurchaseTest, OrdersTheResetAndOpensThePaymentPage)
{
    servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 100}, {"reset_price", 1500}});
    panel.enqueueApi(QStringLiteral("/user/order/save"), PanelServer::classicOk("T-RESET"));
    buy(5);
    EXPECT_EQ(host->events,
              (QStringList{"confirm: Reset traffic", "loading: Loading...", "loading closed", "payment page"}));
    ASSERT_EQ(host->pages.size(), 1);
    EXPECT_EQ(host->pages[0].tradeNo, u"T-RESET");
    EXPECT_EQ(host->pages[0].planId, 5);
    EXPECT_EQ(host->pages[0].period, u"reset_price");
    // The reset_price of 1500 reaches the page unchanged, as both the total and the amount to pay.
    // The name of that price field also serves as the period, in the order form as well as on the
    // page.
    EXPECT_EQ(host->pages[0].totalAmountCents, 1500);
    EXPECT_EQ(host->pages[0].payAmountCents, 1500);
    const QUrlQuery order = panel.apiRequests(QStringLiteral("/user/order/save")).front().form();
    EXPECT_EQ(order.queryItemValue("period"), u"reset_price");
    EXPECT_EQ(order.queryItemValue("plan_id"), u"5");
}

TEST_F(ResetTrafficPurchaseTest, NothingIsSentWithoutAPlanOrAConfirmation)
{
    // Plan id 0 ends the flow before the question is even asked. A declined question ends it
    // before the first request, which the count of 0 at the end confirms for both runs.
    buy(0);
    EXPECT_TRUE(host->events.isEmpty());
    host->confirms = false;
    buy(5);
    EXPECT_EQ(host->events, QStringList{"confirm: Reset traffic"});
    EXPECT_EQ(planRequests(), 0);
}

TEST_F(ResetTrafficPurchaseTest, Failures)
{
    struct Case {
        const char* name;
        std::function<void()> script;
        QString error;
    };
    // A missing price and a price of 0 are treated alike, and no order reply is needed because
    // none is sent. The last two rows differ only in the panel's text, and the one about an unpaid
    // order adds the orders action.
    const Case cases[] = {
        {"no reset price",
         [this] {
             servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}});
         },
         QStringLiteral("error: Failed to get plan detail")},
        {"reset price 0",
         [this] {
             servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}, {"reset_price", 0}});
         },
         QStringLiteral("error: Failed to get plan detail")},
        {"unpaid order",
         [this] {
             servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}, {"reset_price", 900}});
             panel.enqueueApi(QStringLiteral("/user/order/save"),
                              PanelServer::classicFailure(QStringLiteral("You have an Unpaid order")));
         },
         QStringLiteral("error: You have an Unpaid order [Orders]")},
        {"order refused",
         [this] {
             servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}, {"reset_price", 900}});
             panel.enqueueApi(QStringLiteral("/user/order/save"),
                              PanelServer::classicFailure(QStringLiteral("Plan sold out")));
         },
         QStringLiteral("error: Plan sold out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->events.clear();
        // The replies are queued case by case, just before the run that uses them.
        c.script();
        buy(5);
        EXPECT_EQ(host->events,
                  (QStringList{"confirm: Reset traffic", "loading: Loading...", "loading closed", c.error}));
    }
}

TEST_F(ResetTrafficPurchaseTest, ThePlanDetailHasThirtySeconds)
{
    // The answer is due at 32 s and the limit is 30 s. At 29,999 ms the flow still waits, one more
    // millisecond ends it, and the final advance of 2,000 brings the clock to 32,000, when the
    // late answer is released.
    servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}, {"reset_price", 900}}, 32'000);
    auto run = start(startResetTrafficPurchase(api, host, 5, clock));
    ASSERT_TRUE(waitUntil([&] { return planRequests() == 1; }));
    clock.advance(29'999);
    settle();
    EXPECT_FALSE(run->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    EXPECT_EQ(host->events.back(), u"error: Request timeout, please check your network connection and try again");
    // The late answer changes nothing.
    clock.advance(2'000);
    settle();
    EXPECT_TRUE(host->pages.isEmpty());
    EXPECT_TRUE(panel.apiRequests(QStringLiteral("/user/order/save")).isEmpty());
}

TEST_F(ResetTrafficPurchaseTest, StopsQuietlyOnceTheScreenIsGone)
{
    servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}, {"reset_price", 900}});
    panel.enqueueApi(QStringLiteral("/user/order/save"), PanelServer::classicOk("T-1"));
    // The screen goes away while the dialog shows. From then on the host is not called to show
    // anything, and not even closeLoading() is expected.
    host->onLoading = [this] { host->mounted = false; };
    buy(5);
    EXPECT_EQ(host->events, (QStringList{"confirm: Reset traffic", "loading: Loading..."}));

    // Gone before a failure is shown: nothing is shown either.
    servePlan(Json{{"id", 5}, {"name", "Pro"}, {"transfer_enable", 1}});
    host->events.clear();
    // onLoading is still set, so the screen has to be put back for the question and vanishes again
    // at the loading step. This time the plan has no price, and its error stays unseen.
    host->mounted = true;
    buy(5);
    EXPECT_EQ(host->events, (QStringList{"confirm: Reset traffic", "loading: Loading..."}));
    EXPECT_TRUE(host->pages.isEmpty());
}

} // namespace
} // namespace korvel::panel::test
