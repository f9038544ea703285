#include "pages/support/ticket_unread_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korvel::support {
namespace {

Ticket ticket(qint64 id, qint64 status, qint64 replyStatus)
{
    Ticket t;
    t.id = id;
    t.status = status;
    t.replyStatus = replyStatus;
    return t;
}

struct Badges {
    bool unread;
    int open;
    int orders;
};

void expectBadges(const TicketUnreadState& state, Badges expected)
{
    EXPECT_EQ(state.hasUnreadReply(), expected.unread);
    EXPECT_EQ(state.openTicketCount(), expected.open);
    EXPECT_EQ(state.pendingOrderCount(), expected.orders);
}

TEST(TicketUnreadStateTest, StartsWithNothingKnown) { expectBadges(TicketUnreadState(), {false, -1, -1}); }

TEST(TicketUnreadStateTest, UpdateCountsOpenTicketsAndUnansweredStaffReplies)
{
    struct Case {
        const char* name;
        QList<Ticket> tickets;
        bool unread;
        int open;
    };
    const Case cases[] = {
        {"empty list", {}, false, 0},
        {"open without staff reply", {ticket(1, 0, 0)}, false, 1},
        {"open with staff reply", {ticket(1, 0, 1), ticket(2, 0, 0)}, true, 2},
        // A closed ticket's last staff reply needs no answer.
        {"closed with staff reply", {ticket(1, 1, 1), ticket(2, 2, 1)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketUnreadState state;
        state.setPendingOrderCount(4);
        state.update(c.tickets);
        expectBadges(state, {c.unread, c.open, 4});
    }
}

TEST(TicketUnreadStateTest, UpdateFromStatTakesOrdersThenTickets)
{
    struct Case {
        const char* name;
        QList<qint64> stat;
        Badges expected;
    };
    const Case cases[] = {
        {"empty changes nothing", {}, {true, 7, 9}},
        {"one entry changes only the orders", {3}, {true, 7, 3}},
        {"two entries", {3, 5}, {true, 5, 3}},
        {"three entries", {0, 2, 11}, {true, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketUnreadState state;
        state.update({ticket(1, 0, 1), ticket(2, 0, 0), ticket(3, 0, 0), ticket(4, 0, 0), ticket(5, 0, 0),
                      ticket(6, 0, 0), ticket(7, 0, 0)});
        state.setPendingOrderCount(9);
        state.updateFromStat(c.stat);
        expectBadges(state, c.expected);
    }
}

TEST(TicketUnreadStateTest, ResetForgetsEverythingClearGlobalOnlyTheDot)
{
    TicketUnreadState state;
    state.update({ticket(1, 0, 1)});
    state.setPendingOrderCount(2);
    state.clearGlobal();
    expectBadges(state, {false, 1, 2});
    state.update({ticket(1, 0, 1)});
    state.reset();
    expectBadges(state, {false, -1, -1});
}

TEST(TicketUnreadStateTest, NotifiesOnlyOnChange)
{
    TicketUnreadState state;
    QSignalSpy unread(&state, &TicketUnreadState::hasUnreadReplyChanged);
    QSignalSpy open(&state, &TicketUnreadState::openTicketCountChanged);
    QSignalSpy orders(&state, &TicketUnreadState::pendingOrderCountChanged);
    state.update({ticket(1, 0, 1)});
    state.update({ticket(1, 0, 1)});
    state.updateFromStat({-1, 1});
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(orders.count(), 0);
}

TEST(TicketUnreadStateTest, BadgeText)
{
    const std::pair<int, const char*> cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(TicketUnreadState::badgeText(count), QString::fromLatin1(text)) << count;
    }
}

} // namespace
} // namespace korvel::support
