// Buying in the running client as a user does, pressed and typed in the narrow window: a period chosen on a plan's
// card, its Buy button, a coupon typed and checked on the plan detail page, Buy now; then leaving the unpaid order's
// payment page, which asks first (Return stays and keeps the order, Continue cancel cancels it and leaves); and the
// orders list's Cancel on an unpaid order, which asks the same question.

#include "demo_fixture.h"

#include "demo_service/demo_state.h"
#include "navigation/status_manager.h"
#include "pages/commerce/orders_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/dashboard/checkin_dialog.h"
#include "pages/home/support_card.h"
#include "providers/panel_notifiers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace korvel::demo {
namespace {

class CheckoutFlowsTest : public DemoEndToEndTest {
protected:
    navigation::StatusManager& messages() const { return client->shell()->statusManager(); }

    template <typename Page>
    Page* shown() const
    {
        return shownInTime<Page>(window());
    }

    // The demo's record of the order; null when it holds none of that number.
    const DemoOrder* demoOrder(const QString& tradeNo) const
    {
        for (const DemoOrder& order : service.state().orders) {
            if (order.tradeNo == tradeNo) {
                return &order;
            }
        }
        return nullptr;
    }

    // The daily check-in offer, when it shows, put off with its Later button: it opens on its own after signing in.
    void putOffCheckin()
    {
        if (auto* checkin = visibleChild<dashboard::CheckinDialog>(window())) {
            ASSERT_EQ(checkin->closeButton()->text(), texts().checkinLater());
            QTest::mouseClick(checkin->closeButton(), Qt::LeftButton);
            ASSERT_TRUE(
                waitUntil([this] { return visibleChild<dashboard::CheckinDialog>(window()) == nullptr; }, kWaitMs));
        }
    }

    // The give-up question's button labelled text, once the question shows; null when it does not.
    QAbstractButton* questionButton(const QString& text) const
    {
        QAbstractButton* button = nullptr;
        waitUntil([&] { return (button = visibleButton(window(), text)) != nullptr; }, kWaitMs);
        return button;
    }

    // The question answered with the button labelled text, once it shows; done once it has gone and what the answer
    // queued has run: a user's next press is queued behind it (the asker hears the answer on a later turn).
    void answerQuestion(const QString& text)
    {
        const QPointer<QAbstractButton> button = questionButton(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return button.isNull(); }, kWaitMs)) << text.toStdString();
        QCoreApplication::sendPostedEvents();
    }

    // From the plans tab: on a plan other than the one in force that is sold for several periods, the second
    // period's chip and then the card's Buy button; a coupon typed on the plan detail page and checked, then Buy
    // now. The unpaid order's payment page, loaded; null on a failure.
    commerce::PaymentPage* buyWithCoupon()
    {
        openHomePage(PageLabel::plans);
        if (::testing::Test::HasFatalFailure()) {
            return nullptr;
        }
        auto* plans = shown<commerce::PlansPage>();
        const std::optional<SubscribeInfo> info = container().read(providers::subscribeInfoProvider);
        const std::optional<qint64> inForce = info ? std::optional<qint64>(info->plan.id) : std::nullopt;
        commerce::PlanCard* card = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (commerce::PlanCard* c : plans->findChildren<commerce::PlanCard*>()) {
                    if (c->isVisible() && c->buyButton()->isEnabled() && c->planId() != inForce
                        && c->periodChips().size() > 1) {
                        card = c;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs));
        if (!card) {
            return nullptr;
        }
        QAbstractButton* chip = card->periodChips().at(1);
        QTest::mouseClick(chip, Qt::LeftButton);
        EXPECT_EQ(card->selectedIndex(), 1);
        const QString period = plans->controller().options(card->planId()).at(1).periodType;
        QTest::mouseClick(card->buyButton(), Qt::LeftButton);

        auto* detail = shown<commerce::PlanDetailPage>();
        if (!detail) {
            ADD_FAILURE() << "no plan detail page";
            return nullptr;
        }
        // The period chosen on the card is the one chosen here.
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::optional<commerce::PriceOption>& chosen = detail->controller().selectedOption();
                return chosen && chosen->type == period;
            },
            kWaitMs))
            << period.toStdString();
        retype(detail->couponField(), QStringLiteral("DEMO10"));
        EXPECT_TRUE(waitUntil([&] { return detail->checkButton()->isEnabled(); }, kWaitMs));
        QTest::mouseClick(detail->checkButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return detail->controller().appliedCoupon().has_value(); }, kWaitMs));
        QPushButton* buy = detail->buyButton();
        EXPECT_TRUE(waitUntil([&] { return buy->isVisible() && buy->isEnabled(); }, kWaitMs));
        QTest::mouseClick(buy, Qt::LeftButton);

        auto* payment = shown<commerce::PaymentPage>();
        if (!payment || !waitUntil([&] { return !payment->controller().isLoading(); }, kWaitMs)
            || !payment->controller().orderDetail()) {
            ADD_FAILURE() << "no loaded payment page";
            return nullptr;
        }
        return payment;
    }
};

// Back on the payment page of an unpaid order asks the give-up question: Return stays with the order still
// waiting, Continue cancel cancels it at the panel and leaves the page.
TEST_F(CheckoutFlowsTest, LeavingAnUnpaidOrderAsksAndCancelsOnlyWhenTheUserGoesOn)
{
    signedIn();
    window()->resize(420, 720);
    QPointer<commerce::PaymentPage> payment = buyWithCoupon();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(payment, nullptr);
    const QString tradeNo = payment->controller().effectiveOrderNo();
    ASSERT_FALSE(tradeNo.isEmpty());
    const DemoOrder* order = demoOrder(tradeNo);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->status, 0);
    // The coupon went with the order.
    EXPECT_TRUE(order->couponId.has_value());
    EXPECT_GT(order->discountAmount, 0);
    EXPECT_TRUE(showsText(payment, QStringLiteral("DEMO10")));
    ASSERT_NO_FATAL_FAILURE(putOffCheckin());
    const MessageLog log(messages());

    QAbstractButton* back = payment->backButton();
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_NE(questionButton(texts().confirmReturn()), nullptr) << "no give-up question";
    EXPECT_TRUE(showsText(window(), texts().cancelOrderConfirm()));
    ASSERT_NO_FATAL_FAILURE(answerQuestion(texts().confirmReturn()));
    EXPECT_TRUE(payment && payment->isVisible());
    EXPECT_EQ(demoOrder(tradeNo)->status, 0);

    QTest::mouseClick(payment->backButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(answerQuestion(texts().continueCancel()));
    EXPECT_TRUE(waitUntil([&] { return demoOrder(tradeNo)->status == 2; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return payment.isNull() || !payment->isVisible(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().orderCanceled()); }, kWaitMs)) << log.soFar();
}

// The orders list's Cancel on an unpaid order asks the same question: Return keeps the order waiting with its
// buttons, Continue cancel cancels it at the panel and the card shows it cancelled, without buttons.
TEST_F(CheckoutFlowsTest, CancellingAnUnpaidOrderFromTheOrdersListAsksFirst)
{
    signedIn();
    // Wide: the payment page stays on the plans tab while the rail leads to the account tab.
    window()->resize(1280, 860);
    commerce::PaymentPage* payment = buyWithCoupon();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(payment, nullptr);
    const QString tradeNo = payment->controller().effectiveOrderNo();
    ASSERT_NE(demoOrder(tradeNo), nullptr);
    ASSERT_NO_FATAL_FAILURE(putOffCheckin());
    const MessageLog log(messages());

    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
    QWidget* ordersRow = shownSupportRow(home::SupportEntry::orders);
    ASSERT_NE(ordersRow, nullptr);
    QTest::mouseClick(ordersRow, Qt::LeftButton);
    auto* orders = shown<commerce::OrdersPage>();
    ASSERT_NE(orders, nullptr);
    const auto cancelShown = [&] {
        QAbstractButton* cancel = orders->orderCardOf(tradeNo).cancel;
        return cancel && cancel->isVisible() && cancel->isEnabled() ? cancel : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return cancelShown() != nullptr; }, kWaitMs));

    QTest::mouseClick(cancelShown(), Qt::LeftButton);
    EXPECT_TRUE(showsText(window(), texts().cancelOrderConfirm()) || questionButton(texts().confirmReturn()));
    ASSERT_NO_FATAL_FAILURE(answerQuestion(texts().confirmReturn()));
    EXPECT_EQ(demoOrder(tradeNo)->status, 0);
    ASSERT_TRUE(waitUntil([&] { return cancelShown() != nullptr; }, kWaitMs));
    EXPECT_NE(orders->orderCardOf(tradeNo).pay, nullptr);

    QTest::mouseClick(cancelShown(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(answerQuestion(texts().continueCancel()));
    EXPECT_TRUE(waitUntil([&] { return demoOrder(tradeNo)->status == 2; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().orderCancelSuccess()); }, kWaitMs)) << log.soFar();
    // Listed again, cancelled: nothing left to press on its card.
    EXPECT_TRUE(waitUntil(
        [&] { return orders->orderCardOf(tradeNo).cancel == nullptr && orders->orderCardOf(tradeNo).pay == nullptr; },
        kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return showsText(orders, texts().canceled()); }, kWaitMs));
}

} // namespace
} // namespace korvel::demo
