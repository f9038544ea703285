#include "pages/support/ticket_list_controller.h"

#include "pages/support/ticket_desk.h"
#include "pages/support/ticket_unread_state.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

using korvel::testing::awaitTask;
using korvel::testing::settle;
using korvel::testing::waitUntil;
using testing::TicketDesk;

// The page's side: answers chosen per test, and a log of what was asked.
struct RecordingHost : TicketListHost {
    QStringList log;
    bool confirmAnswer = true;
    std::optional<TicketDraft> draft;
    std::function<void()> whileTicketShown;

    void showSnackBar(const QString& text, bool error) override
    {
        log << (error ? QStringLiteral("error: ") : QStringLiteral("snack: ")) + text;
    }
    QCoro::Task<bool> confirmCloseTicket() override
    {
        log << QStringLiteral("confirm");
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<TicketDraft>> askNewTicket(TicketDraft working) override
    {
        log << QStringLiteral("form '%1' '%2' %3").arg(working.title, working.content).arg(working.priority);
        co_return draft;
    }
    QCoro::Task<> showTicket(qint64 ticketId) override
    {
        log << QStringLiteral("show %1").arg(ticketId);
        if (whileTicketShown) {
            whileTicketShown();
        }
        co_return;
    }
};

class TicketListControllerTest : public ::testing::Test {
protected:
    TicketListControllerTest() : desk(clock), controller(desk.api, host, &unread, clock) {}

    void load(bool initial = true) { awaitTask(controller.fetchTickets(initial)); }
    // Moves the clock past one poll and waits for its answer.
    void poll()
    {
        const int before = desk.fetches();
        clock.advance(TicketListController::kPollMs);
        ASSERT_TRUE(waitUntil([&] { return desk.fetches() > before && !controller.isPollInFlight(); }));
    }

    ManualClock clock{1'000'000};
    TicketDesk desk;
    RecordingHost host;
    TicketUnreadState unread;
    TicketListController controller;
};

TEST_F(TicketListControllerTest, FirstLoadShowsTheListAndPollsEvery15Seconds)
{
    desk.add(1, QStringLiteral("Cannot connect"), 0, 1);
    desk.add(2, QStringLiteral("Refund"), 1);
    EXPECT_TRUE(controller.isLoading());
    load();
    EXPECT_FALSE(controller.isLoading());
    EXPECT_FALSE(controller.error());
    ASSERT_EQ(controller.tickets().size(), 2);
    EXPECT_TRUE(controller.hasUnreadDot(1));
    EXPECT_FALSE(controller.hasUnreadDot(2));
    EXPECT_TRUE(unread.hasUnreadReply());
    EXPECT_EQ(unread.openTicketCount(), 1);
    EXPECT_TRUE(controller.isPolling());

    desk.add(3, QStringLiteral("New"));
    clock.advance(TicketListController::kPollMs - 1);
    settle(30);
    EXPECT_EQ(desk.fetches(), 1);
    poll();
    EXPECT_EQ(controller.tickets().size(), 3);
    EXPECT_EQ(unread.openTicketCount(), 2);
}

TEST_F(TicketListControllerTest, EmptyListPollsButAResumeWithNothingListedDoesNotRestart)
{
    load();
    EXPECT_TRUE(controller.tickets().isEmpty());
    EXPECT_TRUE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationSuspended);
    EXPECT_FALSE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(TicketListControllerTest, FailedFirstLoadNeverPollsUntilAResumeWithContent)
{
    desk.add(1, QStringLiteral("Help"));
    desk.failFetch = QStringLiteral("Panel down");
    load();
    EXPECT_EQ(controller.error(), QStringLiteral("Panel down"));
    EXPECT_FALSE(controller.isPolling());

    desk.failFetch.reset();
    load(false);
    EXPECT_FALSE(controller.error());
    EXPECT_EQ(controller.tickets().size(), 1);
    EXPECT_FALSE(controller.isPolling());

    controller.onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller.isPolling());
    controller.onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(TicketListControllerTest, AFailedRefreshHidesTheListAFailedPollChangesNothing)
{
    desk.add(1, QStringLiteral("Help"));
    load();
    desk.failFetch = QStringLiteral("Panel down");
    poll();
    EXPECT_FALSE(controller.error());
    EXPECT_EQ(controller.tickets().size(), 1);

    load(false);
    EXPECT_EQ(controller.error(), QStringLiteral("Panel down"));
    EXPECT_EQ(controller.tickets().size(), 1); // kept, behind the error view
    EXPECT_FALSE(controller.isRefreshing());
}

TEST_F(TicketListControllerTest, OpeningClearsTheDotUntilThePanelStillReportsTheReply)
{
    desk.add(1, QStringLiteral("Help"), 0, 1);
    load();
    host.whileTicketShown = [&] { EXPECT_FALSE(controller.hasUnreadDot(1)); };
    awaitTask(controller.openTicket(1));
    EXPECT_EQ(host.log, QStringList{QStringLiteral("show 1")});
    // The view's closing loads the list again, and the panel still reports the unanswered reply.
    EXPECT_TRUE(controller.hasUnreadDot(1));
    EXPECT_EQ(desk.fetches(), 2);

    host.whileTicketShown = nullptr;
    desk.tickets[0].replyStatus = 0;
    awaitTask(controller.openTicket(1));
    EXPECT_FALSE(controller.hasUnreadDot(1));
    EXPECT_FALSE(unread.hasUnreadReply());
}

TEST_F(TicketListControllerTest, APollAddsDotsOnlyAFirstLoadEmptiesThem)
{
    desk.add(1, QStringLiteral("A"), 0, 1);
    desk.add(2, QStringLiteral("B"));
    load();
    desk.tickets[0].replyStatus = 0;
    desk.staffReply(2, QStringLiteral("We are on it"));
    poll();
    EXPECT_TRUE(controller.hasUnreadDot(1));
    EXPECT_TRUE(controller.hasUnreadDot(2));
    load(true);
    EXPECT_FALSE(controller.hasUnreadDot(1));
    EXPECT_TRUE(controller.hasUnreadDot(2));
}

TEST_F(TicketListControllerTest, CloseAsksThenClosesReloadsAndTells)
{
    desk.add(1, QStringLiteral("Help"), 0, 1);
    load();
    awaitTask(controller.closeTicket(1));
    EXPECT_EQ(host.log, (QStringList{QStringLiteral("confirm"), QStringLiteral("snack: Ticket closed")}));
    EXPECT_EQ(desk.tickets[0].status, 1);
    EXPECT_EQ(controller.tickets()[0].status, 1);
    EXPECT_FALSE(controller.hasUnreadDot(1));
    EXPECT_FALSE(controller.isClosing());
    EXPECT_EQ(unread.openTicketCount(), 0);
}

TEST_F(TicketListControllerTest, CloseOutcomes)
{
    struct Case {
        const char* name;
        bool confirm;
        std::optional<QString> fail;
        bool refuse;
        QStringList log;
        int closeCalls;
    };
    const Case cases[] = {
        {"answered no", false, std::nullopt, false, {QStringLiteral("confirm")}, 0},
        {"the panel says false", true, std::nullopt, true, {QStringLiteral("confirm")}, 1},
        {"the panel refuses",
         true,
         QStringLiteral("Ticket is locked"),
         false,
         {QStringLiteral("confirm"), QStringLiteral("error: Ticket is locked")},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketDesk caseDesk(clock);
        RecordingHost caseHost;
        TicketListController list(caseDesk.api, caseHost, nullptr, clock);
        caseDesk.add(1, QStringLiteral("Help"));
        awaitTask(list.fetchTickets(true));
        caseHost.confirmAnswer = c.confirm;
        caseDesk.failClose = c.fail;
        caseDesk.refuseClose = c.refuse;
        awaitTask(list.closeTicket(1));
        EXPECT_EQ(caseHost.log, c.log);
        EXPECT_EQ(caseDesk.countOf("/user/ticket/close"), c.closeCalls);
        EXPECT_EQ(caseDesk.tickets[0].status, 0);
        EXPECT_FALSE(list.isClosing());
        EXPECT_EQ(caseDesk.fetches(), 1); // no reload
    }
}

TEST_F(TicketListControllerTest, CreateAndCloseShareOne2SecondWindow)
{
    desk.add(1, QStringLiteral("Help"));
    load();
    // A cancelled form still counts as an accepted action.
    host.draft.reset();
    awaitTask(controller.createTicket());
    EXPECT_FALSE(controller.isCreating());
    clock.advance(1'999);
    awaitTask(controller.closeTicket(1));
    awaitTask(controller.createTicket());
    EXPECT_EQ(host.log, QStringList{QStringLiteral("form '' '' 0")});

    clock.advance(1);
    host.confirmAnswer = false;
    awaitTask(controller.closeTicket(1));
    clock.advance(1'000);
    awaitTask(controller.createTicket());
    EXPECT_EQ(host.log, (QStringList{QStringLiteral("form '' '' 0"), QStringLiteral("confirm")}));
}

TEST_F(TicketListControllerTest, CreateSendsTheFormReloadsAndTells)
{
    load();
    host.draft = TicketDraft{QStringLiteral("Slow nodes"), QStringLiteral("Since Monday"), 2};
    awaitTask(controller.createTicket());
    ASSERT_EQ(desk.tickets.size(), 1);
    EXPECT_EQ(desk.tickets[0].subject, QStringLiteral("Slow nodes"));
    EXPECT_EQ(desk.tickets[0].level, 2);
    EXPECT_EQ(desk.tickets[0].messages->first().message, QStringLiteral("Since Monday"));
    EXPECT_EQ(controller.tickets().size(), 1);
    EXPECT_EQ(host.log.last(), QStringLiteral("snack: Ticket created successfully"));
    EXPECT_FALSE(controller.isCreating());

    clock.advance(TicketListController::kActionWindowMs);
    desk.failCreate = QStringLiteral("Too many open tickets");
    awaitTask(controller.createTicket());
    EXPECT_EQ(host.log.last(), QStringLiteral("error: Too many open tickets"));
    EXPECT_EQ(controller.tickets().size(), 1);
    EXPECT_FALSE(controller.isCreating());
}

TEST_F(TicketListControllerTest, SignedOutFailsWithTheNotLoggedInText)
{
    desk.api.setToken(std::nullopt);
    load();
    EXPECT_EQ(controller.error(), QStringLiteral("Not logged in, unable to get ticket list"));
    EXPECT_EQ(desk.fetches(), 0);
}

TEST_F(TicketListControllerTest, AnAnswerAfterThePageWentIsDropped)
{
    desk.add(1, QStringLiteral("Help"), 0, 1);
    auto* list = new TicketListController(desk.api, host, &unread, clock);
    auto pending = korvel::testing::start(list->fetchTickets(true));
    delete list;
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(unread.hasUnreadReply());
    EXPECT_EQ(unread.openTicketCount(), -1);
}

} // namespace
} // namespace korvel::support
