/*
 * Runs the ticket conversation's controller against the ticket desk and checks when it loads,
 * polls, scrolls, sends and closes. Tests change the desk directly, then let the controller find
 * out through a fetch, and read the result from its state and from spies on its signals. Time
 * moves only when a test advances the manual clock, which makes the poll interval and the pause
 * between actions exact. The last tests cover the texts for times, statuses and priorities and
 * need no desk.
 */
#include "pages/support/ticket_detail_controller.h"

#include "pages/support/support_texts.h"
#include "pages/support/ticket_desk.h"
#include "support/event_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::settle;
using korvel::testing::waitUntil;
using testing::TicketDesk;

// Member order matters: the desk and the controller use the clock, and the spies need a finished
// controller to connect to. Destruction runs the other way round, so nothing is used after it has
// gone.
class TicketDetailControllerTest : public ::testing::Test {
protected:
    TicketDetailControllerTest()
        : desk(clock),
          controller(1, desk.api, clock),
          scrolls(&controller, &TicketDetailController::scrollToBottomRequested),
          snacks(&controller, &TicketDetailController::snackBar),
          closes(&controller, &TicketDetailController::closeRequested)
    {
    }

    // Puts ticket 1 on the desk with one message of the user's and waits for the first load.
    // Afterwards the message count is 1 and one scroll has been asked for, which the tests take as
    // their starting point.
    void open(qint64 status = 0)
    {
        Ticket& ticket = desk.add(1, QStringLiteral("Cannot connect"), status);
        TicketMessage first;
        first.message = QStringLiteral("Nothing works");
        first.isMe = true;
        first.createdAt = 1'700'000'000;
        ticket.messages->append(first);
        awaitTask(controller.fetchTicketDetail(true));
    }
    // Moves the clock by one interval and waits for the poll it sets off. Call it only while
    // polling is on, or the wait fails.
    void poll()
    {
        const int before = desk.fetches();
        clock.advance(TicketDetailController::kPollMs);
        // The panel counts a request before the controller has handled the answer, so both
        // conditions are needed before the state can be read.
        ASSERT_TRUE(waitUntil([&] { return desk.fetches() > before && !controller.isPollInFlight(); }));
    }
    // The signal carries the text first and the error flag second; the prefix lets one comparison
    // cover both.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& s : snacks) {
            texts << (s[1].toBool() ? QStringLiteral("error: ") : QStringLiteral("snack: ")) + s[0].toString();
        }
        return texts;
    }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    TicketDetailController controller;
    QSignalSpy scrolls;
    QSignalSpy snacks;
    QSignalSpy closes;
};

TEST_F(TicketDetailControllerTest, AnOpenTicketLoadsScrollsAndPollsEvery8Seconds)
{
    // Before any load has been made there is nothing to show, so the spinner is already on.
    EXPECT_TRUE(controller.showsSpinner());
    open();
    EXPECT_FALSE(controller.showsSpinner());
    EXPECT_TRUE(controller.canAnswer());
    EXPECT_EQ(controller.lastMessageCount(), 1);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_TRUE(controller.isPolling());

    // The same count does not scroll; a staff answer does.
    poll();
    EXPECT_EQ(scrolls.count(), 1);
    // The message goes from one to two, and that growth is what makes the next poll scroll.
    desk.staffReply(1, QStringLiteral("Try another node"));
    poll();
    EXPECT_EQ(controller.lastMessageCount(), 2);
    EXPECT_EQ(scrolls.count(), 2);
}

TEST_F(TicketDetailControllerTest, ClosedOrProcessedTicketsAreOnlyRead)
{
    // Each status gets its own desk and controller, so nothing carries over from one round to the
    // next.
    for (const qint64 status : {1, 2}) {
        SCOPED_TRACE(status);
        TicketDesk caseDesk(clock);
        Ticket& ticket = caseDesk.add(1, QStringLiteral("Old"), status);
        // A ticket without a message list must load as well, with a count of 0.
        ticket.messages.reset();
        TicketDetailController detail(1, caseDesk.api, clock);
        awaitTask(detail.fetchTicketDetail(true));
        EXPECT_FALSE(detail.canAnswer());
        EXPECT_FALSE(detail.isPolling());
        // Coming to the front restarts polling for an open ticket, so this shows that the status
        // is looked at there too.
        detail.onApplicationStateChanged(Qt::ApplicationActive);
        EXPECT_FALSE(detail.isPolling());
        EXPECT_EQ(detail.lastMessageCount(), 0);
    }
}

TEST_F(TicketDetailControllerTest, APollThatFindsTheTicketClosedStopsPolling)
{
    open();
    // Closed on the desk behind the controller's back, as staff would do it. The poll still runs
    // once, finds the new status and is the last.
    desk.tickets[0].status = 1;
    poll();
    EXPECT_FALSE(controller.canAnswer());
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(TicketDetailControllerTest, LifecycleStopsAndRestartsPolling)
{
    open();
    // Inactive and hidden arrive one after the other here, and the second must do no harm when
    // polling has already stopped.
    controller.onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller.isPolling());
}

TEST_F(TicketDetailControllerTest, AReplyIsPostedTheFieldClearedAndTheConversationReloaded)
{
    open();
    // The spaces at both ends are dropped before sending: the desk receives "Still broken".
    controller.setReplyText(QStringLiteral("  Still broken  "));
    awaitTask(controller.submitReply());
    ASSERT_EQ(desk.tickets[0].messages->size(), 2);
    EXPECT_EQ(desk.tickets[0].messages->last().message, QStringLiteral("Still broken"));
    EXPECT_EQ(controller.replyText(), QString());
    EXPECT_EQ(controller.lastMessageCount(), 2);
    // One scroll from opening and one from the reload, which found two messages where there had
    // been one.
    EXPECT_EQ(scrolls.count(), 2);
    EXPECT_FALSE(controller.isSending());
    EXPECT_TRUE(snacks.isEmpty());
}

// Sending and closing share one pause, and even a blank reply that posts nothing starts it. At 0
// ms the blank reply takes it, at 1,999 ms both actions are ignored, and at 2,000 ms the reply
// goes through.
TEST_F(TicketDetailControllerTest, ABlankReplyTakesTheWindowAllTheSame)
{
    open();
    controller.setReplyText(QStringLiteral("   "));
    awaitTask(controller.submitReply());
    EXPECT_EQ(desk.countOf("/user/ticket/reply"), 0);

    clock.advance(1'999);
    controller.setReplyText(QStringLiteral("Real text"));
    awaitTask(controller.submitReply());
    awaitTask(controller.closeTicket());
    EXPECT_EQ(desk.countOf("/user/ticket/reply"), 0);
    EXPECT_EQ(desk.countOf("/user/ticket/close"), 0);

    clock.advance(1);
    // The text set during the pause is still in the field, so it can be sent without being typed
    // again.
    awaitTask(controller.submitReply());
    EXPECT_EQ(desk.countOf("/user/ticket/reply"), 1);
    // Close right after an accepted reply is ignored.
    awaitTask(controller.closeTicket());
    EXPECT_EQ(desk.countOf("/user/ticket/close"), 0);
}

TEST_F(TicketDetailControllerTest, AFailedReplyKeepsTheTextAFailedReloadShowsItsOwnText)
{
    open();
    desk.failReply = QStringLiteral("Ticket is locked");
    controller.setReplyText(QStringLiteral("Hello"));
    awaitTask(controller.submitReply());
    EXPECT_EQ(controller.replyText(), QStringLiteral("Hello"));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("error: Failed to reply: Ticket is locked")});

    // The failed attempt also started the pause, so it has to run out before another reply is
    // taken.
    clock.advance(TicketDetailController::kActionWindowMs);
    desk.failReply.reset();
    // Queues a single refusal for the next fetch, which is the reload after the reply. The reply
    // itself still reaches the desk.
    desk.panel.enqueueApi(QStringLiteral("/user/ticket/fetch"),
                          standin::PanelServer::classicFailure(QStringLiteral("Reload broke"), 200));
    awaitTask(controller.submitReply());
    // The message was stored and the field cleared, although the error shown speaks of a failed
    // reply: its text comes from the reload.
    EXPECT_EQ(desk.tickets[0].messages->size(), 2);
    EXPECT_EQ(controller.replyText(), QString());
    EXPECT_EQ(snackTexts().last(), QStringLiteral("error: Failed to reply: Reload broke"));
    EXPECT_FALSE(controller.isSending());
}

// A successful close stops polling, shows an ordinary message and asks the view to close once.
TEST_F(TicketDetailControllerTest, ClosingTellsAndClosesTheView)
{
    open();
    awaitTask(controller.closeTicket());
    EXPECT_EQ(desk.tickets[0].status, 1);
    EXPECT_FALSE(controller.isPolling());
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("snack: Ticket closed")});
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(TicketDetailControllerTest, CloseOutcomesThatKeepTheView)
{
    open();
    // The panel answers without an error but says false, so nothing is shown and the conversation
    // goes on polling.
    desk.refuseClose = true;
    awaitTask(controller.closeTicket());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(controller.isPolling());

    // The first close used up the pause, so without this step the second would be ignored and no
    // error would appear.
    clock.advance(TicketDetailController::kActionWindowMs);
    desk.refuseClose = false;
    desk.failClose = QStringLiteral("Ticket is locked");
    awaitTask(controller.closeTicket());
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("error: Failed to close ticket: Ticket is locked")});
    // Covers both attempts: neither the false answer nor the refusal may close the view.
    EXPECT_EQ(closes.count(), 0);
}

TEST_F(TicketDetailControllerTest, RetryAfterAFailedFirstLoadShowsTheSpinnerButNeitherPollsNorScrolls)
{
    desk.add(1, QStringLiteral("Help"));
    desk.failFetch = QStringLiteral("Panel down");
    // True marks the first load, false the retry below. Had this one succeeded it would have
    // scrolled and started polling; the failure leaves only the error text.
    awaitTask(controller.fetchTicketDetail(true));
    EXPECT_EQ(controller.error(), QStringLiteral("Panel down"));
    EXPECT_FALSE(controller.showsSpinner());
    EXPECT_EQ(scrolls.count(), 0);

    desk.failFetch.reset();
    // Started without waiting, so the spinner can be seen while the request is still on its way.
    auto pending = korvel::testing::start(controller.fetchTicketDetail(false));
    EXPECT_TRUE(controller.showsSpinner());
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_TRUE(controller.canAnswer());
    EXPECT_FALSE(controller.isPolling());
    EXPECT_EQ(scrolls.count(), 0);
    // The ticket is open by now, so a return to the front is enough to start the polling that the
    // retry did not.
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller.isPolling());
}

// Zero and negative times read as unknown in one function, while the other formats zero as a date.
TEST(SupportTextsTest, PanelTimes)
{
    EXPECT_EQ(formatPanelTimeOrUnknown(0), QStringLiteral("Unknown time"));
    EXPECT_EQ(formatPanelTimeOrUnknown(-5), QStringLiteral("Unknown time"));
    // Seconds and milliseconds are both accepted: 1,700,000,000,000 is the same moment as
    // 1,700,000,000 and gives the same text.
    EXPECT_EQ(formatPanelTime(1'700'000'000), formatPanelTime(1'700'000'000'000));
    EXPECT_EQ(formatPanelTime(1'700'000'000),
              QDateTime::fromSecsSinceEpoch(1'700'000'000).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // The list writes 0 as the epoch.
    EXPECT_EQ(formatPanelTime(0),
              QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// Values outside the known range, such as 7 or -1, get a text of their own and not an empty one.
TEST(SupportTextsTest, StatusAndPriority)
{
    EXPECT_EQ(ticketStatusText(0), QStringLiteral("Pending"));
    EXPECT_EQ(ticketStatusText(1), QStringLiteral("Closed"));
    EXPECT_EQ(ticketStatusText(2), QStringLiteral("Processed"));
    EXPECT_EQ(ticketStatusText(7), QStringLiteral("Unknown"));
    EXPECT_EQ(ticketPriorityLabel(0), QStringLiteral("Priority: Low"));
    EXPECT_EQ(ticketPriorityLabel(2), QStringLiteral("Priority: High"));
    EXPECT_EQ(ticketPriorityLabel(-1), QStringLiteral("Priority: Unknown"));
}

} // namespace
} // namespace korvel::support
