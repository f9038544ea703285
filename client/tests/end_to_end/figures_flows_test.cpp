// The figures other screens show follow what the user just did, without a manual refresh: the subscription after
// a purchase, the orders badge after an order is made, the balances after commission is moved; and a long text
// pasted into a field is sent whole.

#include "demo_fixture.h"

#include "l10n/labelled.h"
#include "pages/commerce/invite_code_page.h"
#include "pages/commerce/payment_page.h"
#include "pages/commerce/plan_detail_page.h"
#include "pages/commerce/plans_page.h"
#include "pages/dashboard/subscription_card.h"
#include "pages/home/support_card.h"
#include "pages/support/ticket_create_dialog.h"
#include "pages/support/ticket_detail_controller.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_list_controller.h"
#include "pages/support/ticket_list_page.h"
#include "providers/panel_notifiers.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "widgets/dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace korvel::demo {
namespace {

class FiguresFlowsTest : public DemoEndToEndTest {
protected:
    // From the plans page to the payment page of a new order for a plan other than the one in force.
    commerce::PaymentPage* orderAnotherPlan()
    {
        const qint64 current = container().read(providers::subscribeInfoProvider)->plan.id;
        openHomePage(PageLabel::plans);
        if (HasFatalFailure()) {
            return nullptr;
        }
        commerce::PlanCard* plan = nullptr;
        waitUntil(
            [&] {
                auto* plans = window()->findChild<commerce::PlansPage*>();
                for (commerce::PlanCard* card :
                     plans ? plans->findChildren<commerce::PlanCard*>() : QList<commerce::PlanCard*>()) {
                    if (card->isVisible() && card->buyButton()->isEnabled() && card->planId() != current) {
                        plan = card;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        if (!plan) {
            return nullptr;
        }
        QTest::mouseClick(plan->buyButton(), Qt::LeftButton);
        commerce::PlanDetailPage* detail = nullptr;
        if (!waitUntil([&] { return (detail = visibleChild<commerce::PlanDetailPage>(window())) != nullptr; },
                       kWaitMs)) {
            return nullptr;
        }
        choosePeriod(detail);
        if (::testing::Test::HasFatalFailure()
            || !waitUntil([&] { return detail->buyButton()->isEnabled(); }, kWaitMs)) {
            return nullptr;
        }
        QTest::mouseClick(detail->buyButton(), Qt::LeftButton);
        commerce::PaymentPage* payment = nullptr;
        waitUntil([&] { return (payment = window()->findChild<commerce::PaymentPage*>()) != nullptr; }, kWaitMs);
        return payment;
    }

    // Pays the order of the payment page with the demo's instant method, confirming the change of plan.
    void pay(commerce::PaymentPage* payment)
    {
        ASSERT_NO_FATAL_FAILURE(choosePaymentMethod(payment));
        ASSERT_TRUE(waitUntil([&] { return payment->payButton() && payment->payButton()->isEnabled(); }, kWaitMs));
        QTest::mouseClick(payment->payButton(), Qt::LeftButton);
        QAbstractButton* confirm = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (confirm = visibleButton(window(), texts().confirmChangePlan())) != nullptr; }, kWaitMs));
        QTest::mouseClick(confirm, Qt::LeftButton);
    }

    // The account tab, opened from the rail, and its support row of entry once it shows.
    QWidget* supportRow(home::SupportEntry entry)
    {
        openHomePage(PageLabel::profile);
        if (HasFatalFailure()) {
            return nullptr;
        }
        return shownSupportRow(entry);
    }

    // The text of a part (badge, trailing) of the account tab's support row of entry; empty when it shows none.
    QString supportRowLabel(home::SupportEntry entry, QLabel* home::SupportCard::Row::*part) const
    {
        for (const home::SupportCard* card : window()->findChildren<home::SupportCard*>()) {
            if (const QLabel* label = card->rowOf(entry).*part) {
                return label->text();
            }
        }
        return {};
    }

    // The invite entry's trailing text for an amount.
    QString commission(const QString& amount) const
    {
        return l10n::labelled(texts().commissionBalance(),
                              container().read(providers::currencySymbolProvider) + amount);
    }

    // The days of the "Traffic will reset in N days" line the dashboard's subscription card draws; none while it
    // draws none.
    std::optional<int> shownResetDays() const
    {
        const auto* card = window()->findChild<dashboard::SubscriptionCard*>();
        if (!card || !card->isVisible() || !card->view().resetText) {
            return std::nullopt;
        }
        const QStringList around = texts().trafficResetDate(QStringLiteral("\n")).split(QLatin1Char('\n'));
        const QString& text = *card->view().resetText;
        if (around.size() != 2 || !text.startsWith(around[0]) || !text.endsWith(around[1])) {
            return std::nullopt;
        }
        bool number = false;
        const int days = text.mid(around[0].size(), text.size() - around[0].size() - around[1].size()).toInt(&number);
        return number ? std::optional<int>(days) : std::nullopt;
    }
};

// A new monthly period begins with the purchase: the dashboard's reset line counts a whole month, not zero days.
TEST_F(FiguresFlowsTest, APurchaseShowsTheNewPeriodsTrafficResetOnTheDashboard)
{
    signedIn();
    ASSERT_TRUE(waitUntil([&] { return container().read(providers::subscribeInfoProvider).has_value(); }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::dashboard));
    ASSERT_TRUE(waitUntil([&] { return shownResetDays().has_value(); }, kWaitMs));
    const int before = *shownResetDays();
    EXPECT_LT(before, 29);

    commerce::PaymentPage* payment = orderAnotherPlan();
    ASSERT_NE(payment, nullptr);
    pay(payment);
    ASSERT_TRUE(waitUntil([&] { return window()->findChild<commerce::PaymentPage*>() == nullptr; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(openHomePage(PageLabel::dashboard));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<int> days = shownResetDays();
            return days && *days >= 29 && *days <= 30;
        },
        kWaitMs))
        << shownResetDays().value_or(-1);
}

// The order made on the way to paying is unpaid: the account tab's orders entry counts it at once, and no longer
// once it is paid.
TEST_F(FiguresFlowsTest, ANewUnpaidOrderIsCountedOnTheOrdersEntryAtOnce)
{
    signedIn();
    ASSERT_TRUE(waitUntil([&] { return container().read(providers::subscribeInfoProvider).has_value(); }, kWaitMs));
    ASSERT_NE(supportRow(home::SupportEntry::orders), nullptr);
    EXPECT_TRUE(supportRowLabel(home::SupportEntry::orders, &home::SupportCard::Row::badge).isEmpty());

    commerce::PaymentPage* payment = orderAnotherPlan();
    ASSERT_NE(payment, nullptr);
    EXPECT_TRUE(waitUntil(
        [&] {
            return supportRowLabel(home::SupportEntry::orders, &home::SupportCard::Row::badge) == QStringLiteral("1");
        },
        kWaitMs));
    // Paid, it is no longer counted.
    pay(payment);
    EXPECT_TRUE(
        waitUntil([&] { return supportRowLabel(home::SupportEntry::orders, &home::SupportCard::Row::badge).isEmpty(); },
                  kWaitMs));
}

// Commission moved to the balance: the invite page and the account tab's invite entry show what is left.
TEST_F(FiguresFlowsTest, CommissionMovedToTheBalanceLeavesNoneOnTheInvitePageOrTheAccountTab)
{
    signedIn();
    ASSERT_NE(supportRow(home::SupportEntry::inviteManagement), nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return supportRowLabel(home::SupportEntry::inviteManagement, &home::SupportCard::Row::trailing)
                   == commission(QStringLiteral("7.60"));
        },
        kWaitMs))
        << supportRowLabel(home::SupportEntry::inviteManagement, &home::SupportCard::Row::trailing).toStdString();

    QTest::mouseClick(supportRow(home::SupportEntry::inviteManagement), Qt::LeftButton);
    commerce::InviteCodePage* invite = nullptr;
    QPushButton* transfer = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            invite = window()->findChild<commerce::InviteCodePage*>();
            transfer = invite ? invite->transferButton() : nullptr;
            return transfer && transfer->isVisible() && transfer->isEnabled();
        },
        kWaitMs));
    QTest::mouseClick(transfer, Qt::LeftButton);
    // The transfer dialog: its amount field and its confirm button, as the user sees them.
    widgets::CommonDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            dialog = visibleChild<widgets::CommonDialog>(window());
            return dialog && dialog->titleLabel()->text() == texts().transferToBalance();
        },
        kWaitMs));
    auto* amount = dialog->content()->findChild<ui::TextField*>();
    ASSERT_NE(amount, nullptr);
    QTest::keyClicks(amount->lineEdit(), QStringLiteral("7.60"));
    QAbstractButton* confirm = visibleButton(dialog, texts().confirmTransfer());
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);

    EXPECT_TRUE(waitUntil(
        [&] {
            return supportRowLabel(home::SupportEntry::inviteManagement, &home::SupportCard::Row::trailing)
                   == commission(QStringLiteral("0.00"));
        },
        kWaitMs))
        << supportRowLabel(home::SupportEntry::inviteManagement, &home::SupportCard::Row::trailing).toStdString();
    EXPECT_TRUE(waitUntil([&] { return !invite->transferButton()->isEnabled(); }, kWaitMs));
}

// A reply of 100 KB pasted into a ticket's reply field reaches the conversation whole.
TEST_F(FiguresFlowsTest, AHundredKilobyteReplyPastedIntoATicketIsSentWhole)
{
    signedIn();
    QWidget* row = supportRow(home::SupportEntry::myTickets);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    support::TicketListPage* list = nullptr;
    QPushButton* create = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = window()->findChild<support::TicketListPage*>();
            create = list ? list->createButton() : nullptr;
            return create && create->isVisible() && create->isEnabled();
        },
        kWaitMs));
    create->click();
    support::TicketCreateDialog* dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = window()->findChild<support::TicketCreateDialog*>()) != nullptr; }, kWaitMs));
    const QString subject = QStringLiteral("A long log");
    dialog->titleField()->setText(subject);
    dialog->contentEdit()->setPlainText(QStringLiteral("The log follows."));
    dialog->createButton()->click();
    std::optional<qint64> id;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Ticket& ticket : list->controller().tickets()) {
                if (ticket.subject == subject) {
                    id = ticket.id;
                }
            }
            return id.has_value();
        },
        kWaitMs));
    QWidget* card = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            card = list->cardOf(*id);
            return card && card->isVisible();
        },
        kWaitMs));
    QTest::mouseClick(card, Qt::LeftButton);
    support::TicketDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            detail = window()->findChild<support::TicketDetailPage*>();
            return detail && detail->replyField()->isVisible();
        },
        kWaitMs));

    QString log;
    for (int line = 0; log.size() < 100 * 1024; ++line) {
        log += QStringLiteral("%1 connection reset by peer; retrying. ").arg(line, 6, 10, QLatin1Char('0'));
    }
    QApplication::clipboard()->setText(log);
    detail->replyField()->setFocus();
    QTest::keySequence(detail->replyField(), QKeySequence::Paste);
    detail->sendButton()->click();
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<Ticket>& ticket = detail->controller().ticket();
            if (!ticket) {
                return false;
            }
            for (const TicketMessage& message : ticket->messages.value_or(QList<TicketMessage>())) {
                if (message.message == log.trimmed()) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
}

} // namespace
} // namespace korvel::demo
