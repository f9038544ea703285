/*
 * Drives the checkout dialog's state without any widgets, on a manual clock and against a scripted
 * opener that supplies the order status and the give-up answer. The hooks write what the state
 * asks for into the opener's log, so the tests compare whole logs and thereby check the order of
 * effects as well as their presence. Confirming and giving up both begin with a status query, and
 * its result decides whether the dialog closes, reports something or asks.
 */
#include "pages/commerce/checkout_dialog_state.h"

#include "async/completion.h"
#include "panel/panel_error.h"
#include "pages/commerce/scripted_opener.h"
#include "support/event_wait.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::commerce::test {
namespace {

using testing::awaitTask;
using testing::start;
using testing::waitUntil;

TEST(CheckoutDialogState, ConfirmActsOnEachStatus)
{
    struct Case {
        const char* name;
        // No value stands for a query that failed, as opposed to -1, a status that arrived but
        // isn't known.
        std::optional<qint64> status;
        QStringList log;
        // Set just for status 0, which keeps the dialog open and shows its text in place instead
        // of through a snack.
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"waiting", 0, {"status(T1)"}, QStringLiteral("Order to be paid")},
        {"opening", 1, {"status(T1)", "close", "paid"}, std::nullopt},
        {"completed", 3, {"status(T1)", "close", "paid"}, std::nullopt},
        {"cancelled", 2, {"status(T1)", "snack:Order canceled", "close"}, std::nullopt},
        {"deducted", 4, {"status(T1)", "snack:Order deduction"}, std::nullopt},
        {"unknown", -1, {"status(T1)", "snack:Order status updated"}, std::nullopt},
        {"failed", std::nullopt, {"status(T1)", "snack:Failed to check order status: offline"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        Opener opener;
        opener.statuses = {c.status};
        CheckoutDialogState state(opener.request(), opener.hooks(), clock);
        awaitTask(state.handleConfirmPayment());
        EXPECT_EQ(opener.log, c.log);
        EXPECT_EQ(state.statusMessage(), c.message);
        EXPECT_FALSE(state.isChecking());
    }
}

TEST(CheckoutDialogState, FirstConfirmLocksTheButtonForTenSeconds)
{
    ManualClock clock;
    Opener opener;
    // One status for each of the two confirms below.
    opener.statuses = {0, 0};
    CheckoutDialogState state(opener.request(), opener.hooks(), clock);
    EXPECT_EQ(state.confirmText(), u"I have paid");
    awaitTask(state.handleConfirmPayment());
    EXPECT_EQ(state.confirmText(), u"I have paid (10s)");
    EXPECT_FALSE(state.isConfirmEnabled());
    clock.advance(1000);
    EXPECT_EQ(state.confirmText(), u"I have paid (9s)");
    // Nine seconds have now passed in all, so 10 - 9 leaves 1.
    clock.advance(8000);
    EXPECT_EQ(state.confirmText(), u"I have paid (1s)");
    clock.advance(1000);
    EXPECT_EQ(state.confirmText(), u"I have paid");
    EXPECT_TRUE(state.isConfirmEnabled());
    // A later press queries at once and does not lock again.
    awaitTask(state.handleConfirmPayment());
    EXPECT_EQ(state.countdown(), 0);
    EXPECT_EQ(opener.log.count(QStringLiteral("status(T1)")), 2);
    // A second lock would have left its countdown timer pending here.
    clock.advance(5000);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(CheckoutDialogState, GiveUp)
{
    struct Case {
        const char* name;
        std::optional<qint64> status;
        // False is the Return button and no value a dismissed question; both must leave the order
        // alone.
        std::optional<bool> answer;
        QStringList log;
    };
    const Case cases[] = {
        {"paid meanwhile", 3, true, {"status(T1)", "close", "paid"}},
        {"confirmed", 0, true, {"status(T1)", "ask", "close", "cancel"}},
        {"a failed query still asks", std::nullopt, true, {"status(T1)", "ask", "close", "cancel"}},
        {"Return", 0, false, {"status(T1)", "ask"}},
        {"tap outside", 0, std::nullopt, {"status(T1)", "ask"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        Opener opener;
        opener.statuses = {c.status};
        opener.giveUpAnswer = c.answer;
        CheckoutDialogState state(opener.request(), opener.hooks(), clock);
        awaitTask(state.handleCancelPressed());
        EXPECT_EQ(opener.log, c.log);
    }
}

TEST(CheckoutDialogState, AnswerAfterTheDialogWentChangesNothing)
{
    ManualClock clock;
    Opener opener;
    opener.gate.emplace();
    // Held by pointer so that the state can be destroyed while its query is still suspended at the
    // gate.
    auto state = std::make_unique<CheckoutDialogState>(opener.request(), opener.hooks(), clock);
    auto pending = start(state->handleConfirmPayment());
    EXPECT_TRUE(state->isChecking());
    EXPECT_FALSE(state->isGiveUpEnabled());
    // Give-up does nothing while a query runs.
    awaitTask(state->handleCancelPressed());
    state.reset();
    // Status 1 would log "close" and "paid" if the state were still there.
    opener.gate->complete(1);
    // The log is read after the task has ended, since before that it would be unchanged anyway.
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_EQ(opener.log, QStringList{"status(T1)"});
}

} // namespace
} // namespace korvel::commerce::test
