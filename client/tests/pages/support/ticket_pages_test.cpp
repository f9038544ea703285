#include "pages/support/ticket_create_dialog.h"
#include "pages/support/ticket_detail_page.h"
#include "pages/support/ticket_list_page.h"

#include "pages/support/ticket_desk.h"
#include "pages/support/ticket_unread_state.h"
#include "support/contrast.h"
#include "support/event_wait.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "widgets/load_state_view.h"
#include "widgets/status_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvel::support {
namespace {

using korvel::testing::settle;
using korvel::testing::waitUntil;
using testing::TicketDesk;

class TicketPagesTest : public ::testing::Test {
protected:
    TicketPagesTest() : desk(clock)
    {
        env.api = &desk.api;
        env.clock = &clock;
        env.unread = &unread;
        env.snackBar = [this](const QString& text, bool error) {
            snacks << (error ? QStringLiteral("error: ") : QStringLiteral("snack: ")) + text;
        };
        env.confirm = [this](QString, QString) -> QCoro::Task<bool> {
            ++confirms;
            co_return true;
        };
    }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    TicketUnreadState unread;
    SupportEnv env;
    QStringList snacks;
    int confirms = 0;
};

TEST_F(TicketPagesTest, TheListShowsCardsWithDotsAndClosesATicketFromItsCard)
{
    desk.add(1, QStringLiteral("Cannot connect"), 0, 1).messages->append(TicketMessage{});
    desk.staffReply(1, QStringLiteral("Please try again"));
    desk.add(2, QStringLiteral("Old question"), 2);
    TicketListPage page(env);
    page.resize(420, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.cardOf(1) != nullptr; }));
    const TicketListPage::CardParts open = page.partsOf(1);
    EXPECT_NE(open.unreadDot, nullptr);
    ASSERT_NE(open.lastMessage, nullptr);
    EXPECT_EQ(open.lastMessage->text(), QStringLiteral("Please try again"));
    EXPECT_EQ(open.statusChip, nullptr);
    const TicketListPage::CardParts processed = page.partsOf(2);
    ASSERT_NE(processed.statusChip, nullptr);
    EXPECT_EQ(processed.statusChip->text(), QStringLiteral("✓ Processed"));
    EXPECT_EQ(processed.closeButton, nullptr);
    EXPECT_TRUE(unread.hasUnreadReply());

    QPushButton* close = open.closeButton;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snacks.contains(QStringLiteral("snack: Ticket closed")); }));
    EXPECT_EQ(confirms, 1);
    ASSERT_TRUE(waitUntil([&] { return page.partsOf(1).statusChip != nullptr; }));
    EXPECT_EQ(unread.openTicketCount(), 0);
}

TEST_F(TicketPagesTest, ACardsDateReadsOnItsPriorityStripInBothThemes)
{
    desk.add(1, QStringLiteral("Low"), 0, 0, 0);
    desk.add(2, QStringLiteral("Medium"), 0, 0, 1);
    desk.add(3, QStringLiteral("High"), 0, 0, 2);
    for (const bool dark : {false, true}) {
        const korvel::testing::ThemeScope theme(dark);
        TicketListPage page(env);
        page.resize(420, 720);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.cardOf(3) != nullptr; }));
        settle();
        const QImage picture = page.grab().toImage();
        int lastChroma = -1;
        for (const qint64 id : {1, 2, 3}) {
            SCOPED_TRACE((dark ? "dark, ticket " : "light, ticket ") + std::to_string(id));
            const QLabel* created = page.partsOf(id).created;
            ASSERT_NE(created, nullptr);
            EXPECT_GE(korvel::testing::shownContrast(*created), 4.5);
            // The strip's colour grows stronger with the priority: High the strongest, Low the palest.
            const QWidget* strip = page.partsOf(id).header;
            const QColor tint =
                korvel::testing::commonColour(picture, QRect(strip->mapTo(&page, QPoint(0, 0)), strip->size()));
            const int chroma =
                std::max({tint.red(), tint.green(), tint.blue()}) - std::min({tint.red(), tint.green(), tint.blue()});
            EXPECT_GT(chroma, lastChroma);
            lastChroma = chroma;
        }
    }
}

TEST_F(TicketPagesTest, TheCreateFormChoosesThePriorityInTheOutlinedDropDownWithItsLabelOnTheOutline)
{
    TicketDraft draft;
    draft.priority = 2;
    TicketCreateDialog dialog(draft);
    ui::DropdownField* priority = dialog.priorityBox();
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->label(), QStringLiteral("Priority"));
    EXPECT_EQ(priority->currentText(), QStringLiteral("High"));
    priority->setCurrentIndex(0);
    dialog.titleField()->setText(QStringLiteral("Slow nodes"));
    dialog.contentEdit()->setPlainText(QStringLiteral("Since this morning."));
    dialog.submit();
    EXPECT_EQ(dialog.draft().priority, 0);
    EXPECT_EQ(dialog.draft().title, QStringLiteral("Slow nodes"));
}

TEST_F(TicketPagesTest, TheListShowsTheEmptyTextAndTheErrorViewWithRetry)
{
    desk.failFetch = QStringLiteral("Panel down");
    TicketListPage page(env);
    page.show();
    // The page's shown message: the failure's, not the empty state's waiting behind it.
    const auto shownText = [&]() -> QString {
        const widgets::StatusMessage* failure = page.body()->errorMessage();
        return failure->isVisible() ? failure->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !shownText().isEmpty(); }));
    EXPECT_EQ(shownText(), QStringLiteral("Panel down"));
    desk.failFetch.reset();
    QTest::mouseClick(page.body()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto labels = page.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == u"No ticket"; });
    }));
}

TEST_F(TicketPagesTest, TheDetailRepliesWithEnterAndHidesTheReplyBarOnceClosed)
{
    desk.add(1, QStringLiteral("Cannot connect"), 0, 1);
    desk.staffReply(1, QStringLiteral("Which node?"));
    TicketDetailPage page(1, navigation::SheetType::sideSheet, env);
    page.resize(450, 720);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.replyBar()->isVisible(); }));
    EXPECT_NE(page.closeTicketButton(), nullptr);
    ASSERT_EQ(page.staffMessages().size(), 1);
    EXPECT_EQ(page.staffMessages().first()->text(), QStringLiteral("Which node?"));

    QTest::keyClicks(page.replyField(), QStringLiteral("Tokyo 2"));
    QTest::keyClick(page.replyField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page.myMessages().isEmpty(); }));
    EXPECT_EQ(page.myMessages().last()->text(), QStringLiteral("Tokyo 2"));
    EXPECT_EQ(page.replyField()->text(), QString());
    EXPECT_EQ(desk.tickets[0].messages->last().message, QStringLiteral("Tokyo 2"));

    // Closed elsewhere: the next poll takes the reply bar and the Close action away.
    desk.tickets[0].status = 1;
    clock.advance(TicketDetailController::kPollMs);
    ASSERT_TRUE(waitUntil([&] { return !page.replyBar()->isVisible(); }));
    EXPECT_EQ(page.closeTicketButton(), nullptr);
    ASSERT_NE(page.statusChip(), nullptr);
    EXPECT_EQ(page.statusChip()->text(), QStringLiteral("Closed"));
}

} // namespace
} // namespace korvel::support
