#include "pages/commerce/balance_recharge_controller.h"

#include "panel/api_fixture.h"
#include "panel_server/commerce_routes.h"

namespace korvel::commerce {

// A failure shows the field's text with "|" at the cursor.
void PrintTo(const AmountEdit& edit, std::ostream* out)
{
    *out << '"' << edit.text.left(edit.cursor).toStdString() << '|' << edit.text.mid(edit.cursor).toStdString() << '"';
}

} // namespace korvel::commerce

namespace korvel::commerce::test {
namespace {

using panel::test::ApiFixture;
using standin::CommerceRoute;
using testing::awaitTask;

// The page as the checkout runner sees it: mounted, its messages recorded, the browser opening.
class RecordingCheckoutHost : public panel::CheckoutHost {
public:
    // Keeps a reference to the log, so the recharge host that owns the list must outlive this
    // object.
    explicit RecordingCheckoutHost(QStringList& log) : _log(log) {}
    bool isMounted() const override { return true; }
    void showSnackBar(const QString& text, qint64) override { _log.append(text); }
    QCoro::Task<bool> openExternal(QUrl) override { co_return true; }
    QCoro::Task<bool> openPaymentWebView(QUrl) override { co_return false; }
    QCoro::Task<> showCheckoutDialog(panel::CheckoutDialogRequest request) override
    {
        // Returns at once without a payment, as if the user had closed the dialog.
        _log.append(QStringLiteral("dialog ") + request.tradeNo);
        co_return;
    }

private:
    QStringList& _log;
};

// Messages of the page and of the checkout runner end up in one list, so log.last() is the latest
// of both.
class RecordingRechargeHost : public BalanceRechargeHost {
public:
    QStringList log;
    bool closed = false;

    void showSnackBar(const QString& text) override { log.append(text); }
    std::shared_ptr<panel::CheckoutHost> checkoutHost() override
    {
        // Each call makes a new object, but all of them write to the same log.
        return std::make_shared<RecordingCheckoutHost>(log);
    }
    void closePaid() override { closed = true; }
};

// Name and payment type get the same text, so a method called "Balance" is also one of that type.
Json method(qint64 id, const char* payment) { return Json{{"id", id}, {"name", payment}, {"payment", payment}}; }

// The token is set before any test body runs, so the requests are made as a signed-in user.
class RechargeTest : public ApiFixture {
protected:
    explicit RechargeTest(PanelKind kind = PanelKind::v2board) : ApiFixture(kind) { api.setToken(QStringLiteral("t")); }

    // Builds the controller on the fixture's own state. A second call would replace the first
    // controller and leave the earlier reference dangling.
    BalanceRechargeController& make()
    {
        BalanceRechargeController::Services s;
        s.api = &api;
        s.runner = &runner;
        s.currencySymbol = [] { return QStringLiteral("$"); };
        s.isTessiv = [this] { return api.isTessiv(); };
        // Reads the user at call time, so an update made through the callback below it is seen by
        // the next read.
        s.userInfo = [this] { return user; };
        s.updateUserInfo = [this](const UserInfo& u) { user = u; };
        s.refetchUserInfo = [this] { ++refetches; };
        s.notifyPaymentSuccess = [this] { ++successes; };
        controller = std::make_unique<BalanceRechargeController>(s, host);
        return *controller;
    }

    panel::PaymentCheckoutRunner runner{api};
    std::optional<UserInfo> user = UserInfo{QStringLiteral("a@b.c"), {}, 4321, 0};
    int refetches = 0;
    int successes = 0;
    RecordingRechargeHost host;
    // Declared last and therefore destroyed first, while the runner, the host and the user it
    // works with still exist.
    std::unique_ptr<BalanceRechargeController> controller;
};

TEST(RechargeAmounts, ParsedAsCents)
{
    struct Case {
        const char* text;
        std::optional<qint64> cents;
    };
    // Amounts become whole cents: "12.5" is 1250, with the missing second decimal read as zero.
    // Zero and negative amounts give nothing, just like text without digits.
    for (const Case c :
         {Case{"12.5", 1250}, Case{"0.01", 1}, Case{"1", 100}, Case{".", std::nullopt}, Case{"", std::nullopt},
          Case{"0", std::nullopt}, Case{"-3", std::nullopt}, Case{" 0.99 ", 99}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAmountCents(QString::fromLatin1(c.text)), c.cents);
    }
    // Either sign is enough: the type "Balance" with an ordinary id, or the id -1 with any type.
    EXPECT_TRUE(paymentMethodIsBalance(PaymentMethod{5, "B", "Balance", {}, {}, {}}));
    EXPECT_TRUE(paymentMethodIsBalance(PaymentMethod{-1, "B", "card", {}, {}, {}}));
    EXPECT_FALSE(paymentMethodIsBalance(PaymentMethod{2, "C", "card", {}, {}, {}}));
}

// What typing or pasting leaves in the amount field: the inserted text's longest leading part that keeps an amount,
// the text around it kept, the cursor after what stayed. "|" marks the cursor.
TEST(RechargeAmounts, AnEditKeepsTheLeadingPartThatIsAnAmount)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after; // with the cursor just after the inserted text
        const char* fitted;
    };
    // Take "2.3|1.5", where "2.3" was pasted before "1.5". The whole text "2.31.5" has two points,
    // and so has "2.1.5" after one character is dropped, but "21.5" is an amount. So "2" stays and
    // the cursor stands behind it.
    const Case cases[] = {
        {"pasted with a third decimal", "", "12.345|", "12.34|"},
        {"pasted with letters", "", "50abc|", "50|"},
        {"pasted letters only", "7", "7abc|", "7|"},
        {"typed third decimal", "12.34", "12.345|", "12.34|"},
        {"typed second point", "1.2", "1.2.|", "1.2|"},
        {"typed letter", "12", "12x|", "12|"},
        {"letter typed in the middle", "12", "1a|2", "1|2"},
        {"pasted before a point", "1.5", "2.3|1.5", "2|1.5"},
        {"pasted over the selection", "9", "5.5kg|", "5.5|"},
        {"pasted into the decimals", "3.", "3.456|", "3.45|"},
        {"valid kept whole", "1", "1.25|", "1.25|"},
        {"lone point", "", ".|", ".|"},
        {"emptied", "12", "|", "|"},
        {"digits after the decimals", "1.25", "1.2x|5", "1.2|5"},
        {"blank pasted", "", " 12|", "|"},
    };
    // The position of the mark is also the cursor, because everything before it stays when the
    // mark is removed: "1a|2" becomes "1a2" with the cursor at 2.
    const auto split = [](const char* marked) {
        const QString text = QString::fromUtf8(marked);
        const int cursor = int(text.indexOf(u'|'));
        return AmountEdit{QString(text).remove(u'|'), cursor};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AmountEdit after = split(c.after);
        EXPECT_EQ(fitAmountEdit(QString::fromUtf8(c.before), after.text, after.cursor), split(c.fitted));
    }
    // The field accepts more than the parser does, since "" and "0" give no amount in cents.
    // Refusing them here would make it impossible to clear the field or to type "0.5".
    for (const char* text : {"", "0", "12", "12.", ".5", "12.34", "007.10"}) {
        EXPECT_TRUE(isAmountText(QString::fromLatin1(text))) << text;
    }
    // Signs, commas, spaces and exponents are refused even where a number parser might take them.
    for (const char* text : {"12.345", "1.2.3", "a", " 1", "1,5", "-1", "+1", "1e3"}) {
        EXPECT_FALSE(isAmountText(QString::fromLatin1(text))) << text;
    }
}

TEST_F(RechargeTest, LoadOffersOnlyMethodsThatAreNotTheBalance)
{
    auto& c = make();
    // The first method falls out by its type and the last by its id, so just the card is left.
    standin::serveCommerce(panel, CommerceRoute::paymentMethods,
                           Json::array({method(1, "Balance"), method(2, "Card"), method(-1, "x")}));
    awaitTask(c.load());
    EXPECT_FALSE(c.isLoading());
    EXPECT_EQ(c.balanceCents(), 4321);
    ASSERT_EQ(c.paymentMethods().size(), 1);
    EXPECT_EQ(c.paymentMethods().front().id, 2);
    // The minus sign goes before the currency symbol, and 250 cents are shown with both decimals.
    EXPECT_EQ(c.formatPrice(-250), u"-$2.50");
}

TEST_F(RechargeTest, SubmitRefusesSmallAmountsAndMissingMethods)
{
    auto& c = make();
    // The only method offered is the balance itself, so the list is empty after loading.
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({method(1, "Balance")}));
    awaitTask(c.load());
    c.setAmountText(QStringLiteral("0.99"));
    EXPECT_FALSE(c.isSubmitEnabled());
    // Called although the button is off, because submit() has to check the amount itself; 99 cents
    // is one below the minimum.
    awaitTask(c.submit());
    c.setAmountText(QStringLiteral("1.00"));
    // Enough, but nothing to pay with: the button stays off, and a submit by other means is refused.
    EXPECT_FALSE(c.isSubmitEnabled());
    EXPECT_EQ(c.submitText(), u"Top up now $1.00");
    awaitTask(c.submit());
    // One message per attempt, in order: the amount is checked before the payment method, so the
    // first attempt says nothing of the missing method.
    EXPECT_EQ(host.log, (QStringList{"Minimum top-up is $1.00", "No payment method"}));
    EXPECT_TRUE(standin::commerceRequests(panel, CommerceRoute::rechargeOrder).isEmpty());
}

TEST_F(RechargeTest, PaidTopUpClosesThePage)
{
    auto& c = make();
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({method(2, "Card")}));
    awaitTask(c.load());
    c.setAmountText(QStringLiteral("12.5"));
    c.selectPaymentMethod(c.paymentMethods().front());
    // Both replies must be queued before submit(), which asks for the order and its checkout in
    // one go.
    standin::serveCommerce(panel, CommerceRoute::rechargeOrder, "R1");
    panel.enqueueApi(QStringLiteral("/user/order/checkout"),
                     standin::HttpReply::json(Json{{"type", 1}, {"data", "success"}}));
    awaitTask(c.submit());
    EXPECT_TRUE(host.closed);
    // Success is reported once and the user fetched once, so the new balance can appear without a
    // second request.
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(refetches, 1);
    EXPECT_EQ(host.log.last(), u"Payment successful, please wait for the subscription to be updated");
    EXPECT_FALSE(c.isSubmitting());
}

TEST_F(RechargeTest, UnpaidOrRefusedTopUpKeepsThePage)
{
    auto& c = make();
    standin::serveCommerce(panel, CommerceRoute::paymentMethods, Json::array({method(2, "Card")}));
    awaitTask(c.load());
    c.setAmountText(QStringLiteral("5"));
    c.selectPaymentMethod(c.paymentMethods().front());

    standin::serveCommerce(panel, CommerceRoute::rechargeOrder, "R2");
    // Type 0 with a text to show leads to the checkout dialog, where type 1 in the test above
    // meant that the order was paid.
    panel.enqueueApi(QStringLiteral("/user/order/checkout"),
                     standin::HttpReply::json(Json{{"type", 0}, {"data", "QR"}}));
    awaitTask(c.submit());
    EXPECT_FALSE(host.closed);
    // The order number from the first reply has travelled through the runner to the dialog.
    EXPECT_EQ(host.log.last(), u"dialog R2");

    standin::refuseCommerce(panel, CommerceRoute::rechargeOrder, QStringLiteral("Exception: Closed for now"));
    // The amount and the method are still set from the first attempt, so this submit gets as far
    // as the order request and is refused there.
    awaitTask(c.submit());
    EXPECT_EQ(host.log.last(), u"Closed for now");
    // The submitting state has to end after a refusal too, or the user could not try again.
    EXPECT_FALSE(c.isSubmitting());
}

} // namespace
} // namespace korvel::commerce::test
