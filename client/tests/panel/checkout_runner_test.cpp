/*
 * Follows a payment from the checkout reply to its outcome, and checks the fee arithmetic and the
 * condition for the traffic reset button. The runner reads the reply's type and data, then acts
 * through the host alone, so the host's records show what a user would have seen. A run gives true
 * only when payment is known, by the reply, the in-app page or the dialog's onPaid action. Most
 * tests wait for the whole run, while the overlap test starts one and holds its dialog open.
 */
#include "panel/api_fixture.h"
#include "panel/checkout_runner.h"

namespace korvel::panel::test {
namespace {

// Stands in for the screen that starts a checkout: it records what the flow shows and answers as scripted.
class RecordingHost : public CheckoutHost {
public:
    // Scripted answers, which a test sets before the run that reads them. The lists below only
    // grow, so a test that runs twice clears what it wants to count anew.
    bool mounted = true;
    bool browserOpens = true;
    bool paidInApp = false;
    QStringList snackBars;
    QList<QUrl> opened;
    QList<QUrl> webViews;
    QList<CheckoutDialogRequest> dialogs;
    // While set and not completed, the dialog stays open.
    std::optional<Completer<>> dialogOpen;

    bool isMounted() const override { return mounted; }
    void showSnackBar(const QString& text, qint64) override { snackBars << text; }
    // The address is taken by value because a coroutine keeps its own copy of such a parameter,
    // whatever becomes of the caller's.
    QCoro::Task<bool> openExternal(QUrl url) override
    {
        opened << url;
        co_return browserOpens;
    }
    QCoro::Task<bool> openPaymentWebView(QUrl url) override
    {
        webViews << url;
        co_return paidInApp;
    }
    QCoro::Task<> showCheckoutDialog(CheckoutDialogRequest request) override
    {
        dialogs << request;
        // Without a completer the dialog closes at once, so a run ends unpaid and a test need not
        // close anything. The future is a local so that it lives in the coroutine's frame while
        // the wait lasts.
        if (dialogOpen) {
            const Future<> closed = dialogOpen->future();
            co_await closed;
        }
    }
};

class CheckoutRunnerTest : public ApiFixture {
protected:
    CheckoutRunnerTest() { api.setToken(QStringLiteral("t")); }
    // A recorded request's cancel action holds the host, so the host would hold itself through its record.
    ~CheckoutRunnerTest() override { host->dialogs.clear(); }

    // Hands the runner a ready checkout reply. The failure test passes none, and then the runner
    // asks the panel for it.
    bool run(const Json& checkout) { return awaitTask(runner.run(host, QStringLiteral("T1"), 2, checkout)); }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    PaymentCheckoutRunner runner{api};
};

TEST_F(CheckoutRunnerTest, PaidAtOnceNeedsNoDialog)
{
    EXPECT_TRUE(run(Json{{"type", 1}, {"data", "success"}}));
    EXPECT_TRUE(host->dialogs.isEmpty());
    EXPECT_TRUE(host->opened.isEmpty());
    // Case counts: "Success" is a link like any other, and not a web one.
    EXPECT_FALSE(run(Json{{"type", 1}, {"data", "Success"}}));
    EXPECT_TRUE(host->opened.isEmpty());
}

TEST_F(CheckoutRunnerTest, QrCodesAndLinks)
{
    // The text of a QR code is shown unchanged and its scheme is not checked. The same weixin
    // address is refused further down, where it comes as a link.
    EXPECT_FALSE(run(Json{{"type", "qr"}, {"data", "weixin://pay/1"}}));
    ASSERT_EQ(host->dialogs.size(), 1);
    EXPECT_TRUE(host->dialogs[0].isQrCode);
    EXPECT_EQ(host->dialogs[0].qrCode, u"weixin://pay/1");

    host->dialogs.clear();
    // A reply without a type is treated as a link. The dialog still follows once the browser has
    // opened, since the payment then happens outside the app, and the run gives false as nobody
    // reports it paid.
    EXPECT_FALSE(run(Json{{"data", "https://pay.example/c?o=1"}}));
    EXPECT_EQ(host->opened, QList<QUrl>{QUrl(QStringLiteral("https://pay.example/c?o=1"))});
    ASSERT_EQ(host->dialogs.size(), 1);
    EXPECT_FALSE(host->dialogs[0].isQrCode);
}

TEST_F(CheckoutRunnerTest, OnlyWebLinksAreOpened)
{
    for (const char* link : {"file:///C:/Windows/System32/calc.exe", "javascript:alert(1)", "ms-settings:network",
                             "\\\\share\\run.exe", "weixin://pay/1"}) {
        SCOPED_TRACE(link);
        // Cleared on each pass so that exactly one message is compared. The opened and webViews
        // lists are left alone because they must stay empty throughout.
        host->snackBars.clear();
        EXPECT_FALSE(run(Json{{"type", "link"}, {"data", link}}));
        EXPECT_TRUE(host->opened.isEmpty());
        EXPECT_TRUE(host->webViews.isEmpty());
        EXPECT_EQ(host->snackBars, QStringList{QStringLiteral("Failed to open payment page: ") + link});
    }
}

TEST_F(CheckoutRunnerTest, InAppPageWhenTheBrowserCannotOpen)
{
    // The in-app page reports the outcome itself, so its answer becomes the result of the run and
    // no dialog is needed.
    host->browserOpens = false;
    host->paidInApp = true;
    EXPECT_TRUE(run(Json{{"type", 1}, {"data", "https://pay.example/c"}}));
    EXPECT_EQ(host->webViews.size(), 1);
    EXPECT_TRUE(host->dialogs.isEmpty());
    EXPECT_EQ(host->snackBars,
              QStringList{QStringLiteral("Unable to open external browser, opening in built-in browser")});
}

TEST_F(CheckoutRunnerTest, OneCheckoutAtATime)
{
    // Must be set before the run starts, or the dialog would close at once and there would be no
    // overlap to test.
    host->dialogOpen.emplace();
    auto first = start(runner.run(host, QStringLiteral("T1"), 2, Json{{"type", 0}, {"data", "qr-1"}}));
    ASSERT_TRUE(waitUntil([&] { return host->dialogs.size() == 1; }));
    EXPECT_TRUE(runner.isRunning());
    // The second order is turned away at once rather than queued, and no dialog of its own
    // appears.
    EXPECT_FALSE(awaitTask(runner.run(host, QStringLiteral("T2"), 2, Json{{"type", 0}, {"data", "qr-2"}})));
    EXPECT_EQ(host->dialogs.size(), 1);

    // Payment is reported before the dialog closes, because the run ends with the dialog and its
    // result depends on what was reported by then.
    host->dialogs[0].onPaid();
    host->dialogOpen->complete();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(*first->value);
    EXPECT_FALSE(runner.isRunning());
}

TEST_F(CheckoutRunnerTest, FailuresAndAGoneScreen)
{
    // The panel's own message has to reach the user behind the prefix.
    panel.enqueueApi(QStringLiteral("/user/order/checkout"),
                     PanelServer::classicFailure(QStringLiteral("Order closed")));
    EXPECT_FALSE(awaitTask(runner.run(host, QStringLiteral("T1"), 2, std::nullopt)));
    EXPECT_EQ(host->snackBars, QStringList{QStringLiteral("Payment failed: Order closed")});

    host->snackBars.clear();
    // With the screen gone even the notice is dropped, and a link that would otherwise open is not
    // opened.
    host->mounted = false;
    EXPECT_FALSE(run(Json{{"type", 1}, {"data", "https://pay.example/c"}}));
    EXPECT_TRUE(host->snackBars.isEmpty());
    EXPECT_TRUE(host->opened.isEmpty());
}

TEST(HandlingFee, FeeLabelAndFlagAgree)
{
    struct Case {
        const char* name;
        std::optional<QString> percent;
        std::optional<QString> fixed;
        qint64 amount;
        qint64 fee;
        bool hasFee;
        const char* label;
    };
    // Amounts are in cents. 2.5% of 1000 is 25, and a fixed 100 makes it 125; 1% of 250 is 2.5 and
    // becomes 3. A fixed fee of 1.5 or of -50 counts as none, so it neither rounds up nor lowers
    // the price, and the label must then say that no fee is available.
    const Case cases[] = {
        {"percent", QStringLiteral("2.5"), std::nullopt, 1000, 25, true, "Handling amount: 2.5%"},
        {"half rounds away", QStringLiteral("1"), std::nullopt, 250, 3, true, "Handling amount: 1%"},
        {"both", QStringLiteral("2.5"), QStringLiteral("100"), 1000, 125, true, "Handling amount: 2.5% + $1.00"},
        {"zero percent, fixed fee", QStringLiteral("0.00"), QStringLiteral("100"), 1000, 100, true,
         "Handling amount: $1.00"},
        {"fraction of a cent", std::nullopt, QStringLiteral("1.5"), 1000, 0, false, "Handling amount: Not available"},
        {"negative fixed", std::nullopt, QStringLiteral("-50"), 1000, 0, false, "Handling amount: Not available"},
        {"none", QStringLiteral("0"), QStringLiteral("0"), 1000, 0, false, "Handling amount: Not available"},
    };
    const auto money = [](qint64 cents) { return QStringLiteral("$%1").arg(cents / 100.0, 0, 'f', 2); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentMethod method;
        method.handlingFeePercent = c.percent;
        method.handlingFeeFixed = c.fixed;
        EXPECT_EQ(calculateHandlingFeeCents(c.amount, method), c.fee);
        EXPECT_EQ(calculatePayAmountWithHandlingFee(c.amount, method), c.amount + c.fee);
        EXPECT_EQ(paymentMethodHasHandlingFee(method), c.hasFee);
        EXPECT_EQ(formatPaymentHandlingFeeLabel(method, money), QString::fromUtf8(c.label));
    }
    // No chosen method leaves the amount as it is.
    EXPECT_EQ(calculatePayAmountWithHandlingFee(1000, std::nullopt), 1000);
}

TEST(ResetTrafficOffer, OnlyForARunningSubscriptionRunningLow)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SubscribeInfo info;
    info.plan.id = 3;
    info.expiredAt = 1'800'000'000;
    info.transferEnable = 1000;
    // This base case is accepted. Each copy below changes one field, so each refusal is due to
    // that field alone: a lower 100 out of 1000, an expiry of 0, one before now, or no quota.
    info.d = 950;
    EXPECT_TRUE(shouldShowResetTrafficButton(info, now));
    EXPECT_FALSE(shouldShowResetTrafficButton(std::nullopt, now));
    SubscribeInfo plenty = info;
    plenty.d = 100;
    SubscribeInfo noExpiry = info;
    noExpiry.expiredAt = 0;
    SubscribeInfo expired = info;
    expired.expiredAt = 1'600'000'000;
    SubscribeInfo noQuota = info;
    noQuota.transferEnable = 0;
    for (const SubscribeInfo& s : {plenty, noExpiry, expired, noQuota}) {
        EXPECT_FALSE(shouldShowResetTrafficButton(s, now));
    }
}

} // namespace
} // namespace korvel::panel::test
