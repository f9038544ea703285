#include "pages/commerce/checkout_dialog.h"

#include "async/completion.h"
#include "panel/panel_error.h"
#include "support/event_wait.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::commerce::test {
namespace {

using testing::awaitTask;
using testing::start;
using testing::waitUntil;

// A scripted opener: the statuses to answer in turn (a missing one fails the query), and what it heard.
struct Opener {
    QList<std::optional<qint64>> statuses;
    std::optional<Completer<qint64>> gate; // while set, the next query waits for it
    QStringList log;
    std::optional<bool> giveUpAnswer = true;

    panel::CheckoutDialogRequest request(bool qr = false, QString content = {})
    {
        panel::CheckoutDialogRequest r;
        r.tradeNo = QStringLiteral("T1");
        r.isQrCode = qr;
        r.qrCode = content;
        r.onPaid = [this] { log.append(QStringLiteral("paid")); };
        r.cancelOrder = [this]() -> QCoro::Task<bool> {
            log.append(QStringLiteral("cancel"));
            co_return true;
        };
        r.orderStatus = [this](QString tradeNo) { return status(tradeNo); };
        return r;
    }

    QCoro::Task<qint64> status(QString tradeNo)
    {
        log.append(QStringLiteral("status(%1)").arg(tradeNo));
        if (gate) {
            const qint64 held = co_await gate->future();
            co_return held;
        }
        const std::optional<qint64> next = statuses.isEmpty() ? std::nullopt : statuses.takeFirst();
        if (!next) {
            throw panel::MessageError(QStringLiteral("Exception: offline"));
        }
        co_return *next;
    }

    CheckoutDialogState::Hooks hooks()
    {
        CheckoutDialogState::Hooks h;
        h.snackBar = [this](const QString& text) { log.append(QStringLiteral("snack:") + text); };
        h.close = [this] { log.append(QStringLiteral("close")); };
        h.confirmGiveUp = [this]() -> QCoro::Task<std::optional<bool>> {
            log.append(QStringLiteral("ask"));
            co_return giveUpAnswer;
        };
        return h;
    }
};

TEST(CheckoutDialogState, ConfirmActsOnEachStatus)
{
    struct Case {
        const char* name;
        std::optional<qint64> status;
        QStringList log;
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
    opener.statuses = {0, 0};
    CheckoutDialogState state(opener.request(), opener.hooks(), clock);
    EXPECT_EQ(state.confirmText(), u"I have paid");
    awaitTask(state.handleConfirmPayment());
    EXPECT_EQ(state.confirmText(), u"I have paid (10s)");
    EXPECT_FALSE(state.isConfirmEnabled());
    clock.advance(1000);
    EXPECT_EQ(state.confirmText(), u"I have paid (9s)");
    clock.advance(8000);
    EXPECT_EQ(state.confirmText(), u"I have paid (1s)");
    clock.advance(1000);
    EXPECT_EQ(state.confirmText(), u"I have paid");
    EXPECT_TRUE(state.isConfirmEnabled());
    // A later press queries at once and does not lock again.
    awaitTask(state.handleConfirmPayment());
    EXPECT_EQ(state.countdown(), 0);
    EXPECT_EQ(opener.log.count(QStringLiteral("status(T1)")), 2);
    clock.advance(5000);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(CheckoutDialogState, GiveUp)
{
    struct Case {
        const char* name;
        std::optional<qint64> status;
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
    auto state = std::make_unique<CheckoutDialogState>(opener.request(), opener.hooks(), clock);
    auto pending = start(state->handleConfirmPayment());
    EXPECT_TRUE(state->isChecking());
    EXPECT_FALSE(state->isGiveUpEnabled());
    // Give-up does nothing while a query runs.
    awaitTask(state->handleCancelPressed());
    state.reset();
    opener.gate->complete(1);
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_EQ(opener.log, QStringList{"status(T1)"});
}

TEST(CheckoutDialog, ShowsTheCodeOrTheReminder)
{
    EXPECT_FALSE(qrCodeImage(QStringLiteral("https://pay.example/x"), 4).isNull());
    EXPECT_TRUE(qrCodeImage(QString(8000, QLatin1Char('x')), 4).isNull());

    ManualClock clock;
    Opener opener;
    opener.statuses = {0};
    PaymentCheckoutDialog qr(opener.request(true, QStringLiteral("QRDATA")), opener.hooks(), clock);
    auto* main = qr.findChild<QLabel*>(QStringLiteral("checkoutMain"));
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->pixmap().isNull());
    EXPECT_EQ(qr.findChild<QLabel*>(QStringLiteral("checkoutStatus"))->text(),
              u"After scanning the QR code, click \"I have paid\"");

    PaymentCheckoutDialog reminder(opener.request(true, QString()), opener.hooks(), clock);
    EXPECT_TRUE(reminder.findChild<QLabel*>(QStringLiteral("checkoutMain"))->text().startsWith(u"Order to be paid"));

    reminder.confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !reminder.state().isChecking(); }));
    EXPECT_EQ(reminder.findChild<QLabel*>(QStringLiteral("checkoutStatus"))->text(), u"Order to be paid");
    EXPECT_EQ(reminder.confirmButton()->text(), u"I have paid (10s)");
    EXPECT_FALSE(reminder.confirmButton()->isEnabled());
}

} // namespace
} // namespace korvel::commerce::test
