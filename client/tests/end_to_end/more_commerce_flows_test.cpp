// The account tab's money flows in the running client, typed and pressed as a user does: a gift card redeemed (a
// refused code says why and changes nothing, the demo's card adds to the balance shown), a balance top-up paid with
// the demo's method, and an invitation code created and listed.

#include "demo_fixture.h"

#include "demo_service/demo_state.h"
#include "navigation/status_manager.h"
#include "pages/commerce/balance_recharge_page.h"
#include "pages/commerce/gift_card_view.h"
#include "pages/commerce/invite_code_page.h"
#include "pages/home/support_card.h"
#include "pages/home/user_card.h"
#include "ui/button.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace korvel::demo {
namespace {

class MoreCommerceFlowsTest : public DemoEndToEndTest {
protected:
    navigation::StatusManager& messages() const { return client->shell()->statusManager(); }

    // The account tab, opened as a user does, once its user card shows the balance.
    void openAccountTab()
    {
        ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::profile));
        ASSERT_TRUE(waitUntil([this] { return shownBalance() != nullptr; }, kWaitMs));
    }

    // The account tab's user card, while it shows.
    home::UserCard* userCard() const { return visibleChild<home::UserCard>(window()); }

    // The balance the account tab's user card shows; null while none shows.
    QLabel* shownBalance() const
    {
        home::UserCard* card = userCard();
        QLabel* balance = card ? card->parts().balance : nullptr;
        return balance && balance->isVisible() ? balance : nullptr;
    }

    bool showsBalance(const QString& amount) const
    {
        const QLabel* label = shownBalance();
        return label && label->text().endsWith(amount);
    }
};

// A code the panel does not know says why and leaves the balance; the demo's card then adds 5.00 to the balance
// the account tab shows, and the field is empty again.
TEST_F(MoreCommerceFlowsTest, AGiftCardRedeemedFromTheAccountTabAddsToTheBalanceShown)
{
    signedIn();
    const MessageLog log(messages());
    ASSERT_NO_FATAL_FAILURE(openAccountTab());
    ASSERT_TRUE(waitUntil([this] { return showsBalance(QStringLiteral("12.50")); }, kWaitMs))
        << shownBalance()->text().toStdString();

    auto* giftCard = shownInTime<commerce::GiftCardView>(window());
    ASSERT_NE(giftCard, nullptr);
    ASSERT_TRUE(giftCard->header()->isVisible());
    QTest::mouseClick(giftCard->header(), Qt::LeftButton);
    ui::TextField* code = giftCard->codeField();
    QPushButton* redeem = giftCard->redeemButton();
    ASSERT_TRUE(waitUntil([&] { return code->isVisible() && redeem->isVisible(); }, kWaitMs));

    retype(code->lineEdit(), QStringLiteral("NO-SUCH-CARD"));
    ASSERT_TRUE(waitUntil([&] { return redeem->isEnabled(); }, kWaitMs));
    QTest::mouseClick(redeem, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(QStringLiteral("The gift card does not exist")); }, kWaitMs))
        << log.soFar();
    EXPECT_FALSE(service.state().giftCardRedeemed);
    EXPECT_EQ(service.state().balance, 1250);
    EXPECT_TRUE(showsBalance(QStringLiteral("12.50")));
    // The refused code stays for the user to mend.
    EXPECT_EQ(code->lineEdit()->text(), QStringLiteral("NO-SUCH-CARD"));

    retype(code->lineEdit(), QStringLiteral("demo-gift"));
    ASSERT_TRUE(waitUntil([&] { return redeem->isEnabled(); }, kWaitMs));
    QTest::mouseClick(redeem, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().redeemGiftCardSuccess()); }, kWaitMs)) << log.soFar();
    EXPECT_TRUE(service.state().giftCardRedeemed);
    EXPECT_EQ(service.state().balance, 1750);
    EXPECT_TRUE(waitUntil([this] { return showsBalance(QStringLiteral("17.50")); }, kWaitMs))
        << shownBalance()->text().toStdString();
    EXPECT_TRUE(code->lineEdit()->text().isEmpty());

    // A card is good once.
    retype(code->lineEdit(), QStringLiteral("DEMO-GIFT"));
    QTest::mouseClick(redeem, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(QStringLiteral("The gift card has already been used")); }, kWaitMs))
        << log.soFar();
    EXPECT_EQ(service.state().balance, 1750);
}

// The top-up page, from the user card's button: an amount typed, the demo's method chosen, Recharge pressed; the
// order settles at once, the page closes and the account tab shows the new balance.
TEST_F(MoreCommerceFlowsTest, ABalanceTopUpPaidFromTheAccountTabRaisesTheBalanceShown)
{
    signedIn();
    const MessageLog log(messages());
    ASSERT_NO_FATAL_FAILURE(openAccountTab());
    ASSERT_TRUE(waitUntil([this] { return showsBalance(QStringLiteral("12.50")); }, kWaitMs));
    QAbstractButton* recharge = userCard()->parts().recharge;
    ASSERT_TRUE(recharge && recharge->isVisible());
    QTest::mouseClick(recharge, Qt::LeftButton);

    auto* page = shownInTime<commerce::BalanceRechargePage>(window());
    ASSERT_NE(page, nullptr);
    QLineEdit* amount = page->amountField();
    QPushButton* submit = page->submitButton();
    ASSERT_TRUE(waitUntil([&] { return amount->isVisible() && submit->isVisible(); }, kWaitMs));
    retype(amount, QStringLiteral("20"));

    // The demo's one method, by the name its tile carries.
    QPushButton* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QPushButton* button : page->findChildren<QPushButton*>()) {
                if (button->isVisible() && button->accessibleName().startsWith(QStringLiteral("Demo Pay"))) {
                    tile = button;
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return submit->isEnabled() && submit->text().contains(QStringLiteral("20.00")); }, kWaitMs))
        << submit->text().toStdString();
    QTest::mouseClick(submit, Qt::LeftButton);

    EXPECT_TRUE(waitUntil([&] { return log.hasSaid(texts().paymentSuccess()); }, kWaitMs)) << log.soFar();
    EXPECT_TRUE(waitUntil([&] { return window()->findChild<commerce::BalanceRechargePage*>() == nullptr; }, kWaitMs));
    EXPECT_EQ(service.state().balance, 3250);
    ASSERT_FALSE(service.state().orders.isEmpty());
    EXPECT_EQ(service.state().orders.first().type, 9);
    EXPECT_EQ(service.state().orders.first().status, 3);
    EXPECT_TRUE(waitUntil([this] { return showsBalance(QStringLiteral("32.50")); }, kWaitMs))
        << (shownBalance() ? shownBalance()->text().toStdString() : std::string("no balance shown"));
}

// Invite management, from the account tab's row: Create adds a code the panel made, listed beside the one the
// account had.
TEST_F(MoreCommerceFlowsTest, AnInvitationCodeCreatedIsListed)
{
    signedIn();
    ASSERT_NO_FATAL_FAILURE(openAccountTab());
    QWidget* row = shownSupportRow(home::SupportEntry::inviteManagement);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    auto* page = shownInTime<commerce::InviteCodePage>(window());
    ASSERT_NE(page, nullptr);
    const auto listedCodes = [page] {
        QList<QWidget*> rows;
        for (QWidget* codeRow : page->codeRows()) {
            if (codeRow->isVisible()) {
                rows.append(codeRow);
            }
        }
        return rows;
    };
    ASSERT_TRUE(waitUntil([&] { return listedCodes().size() == 1; }, kWaitMs));
    EXPECT_TRUE(showsText(listedCodes().first(), QStringLiteral("KVDEMO7Q")));

    // The list is drawn again as the page loads: its Create as it stands once it takes a press.
    QPushButton* create = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (create = page->createButton()) && create->isVisible() && create->isEnabled(); },
                          kWaitMs));
    QTest::mouseClick(create, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([this] { return service.state().inviteCodes.size() == 2; }, kWaitMs));
    const QString made = service.state().inviteCodes.last().code;
    EXPECT_NE(made, QStringLiteral("KVDEMO7Q"));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<QWidget*> rows = listedCodes();
            return rows.size() == 2
                   && std::any_of(rows.begin(), rows.end(), [&](QWidget* r) { return showsText(r, made); });
        },
        kWaitMs))
        << made.toStdString();
}

} // namespace
} // namespace korvel::demo
