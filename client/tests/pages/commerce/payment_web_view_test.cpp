/*
 * Checks when a payment page counts as finished, first by the address test alone and then through
 * the page's state, driven by scripted hooks. Each stateful case builds a View, gives its hooks to
 * a PaymentWebViewState, awaits the events and compares the View's log with the expected calls in
 * order. That log is the shared record, so a missing call, an extra one or a swapped pair fails
 * the case.
 */
#include "pages/commerce/payment_web_view_state.h"

#include "support/event_wait.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::commerce::test {
namespace {

using testing::awaitTask;

TEST(PaymentWebView, SuccessAddresses)
{
    struct Case {
        const char* address;
        bool success;
    };
    // The rows pin a tolerant match: capitals in path, key or value make no difference, and
    // success=10 counts although its value is not 1.
    const Case cases[] = {
        {"", false},
        {"https://pay.example/checkout?id=1", false},
        {"https://pay.example/pay/success", true},
        {"https://pay.example/x?is_success=1", true},
        {"https://pay.example/x?success=10", true},
        {"https://pay.example/x?TRADE_STATUS=TRADE_SUCCESS", true},
        {"https://pay.example/Order/Success", true},
        {"https://pay.example/x?resultCode=Success", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isPaymentSuccessUrl(QString::fromLatin1(c.address)), c.success);
    }
}

// A scripted view: its history, the panel's status and the leave answer; what the page did is logged.
struct View {
    QStringList log;
    bool history = false;
    std::optional<qint64> status;
    std::optional<LeaveAction> leave;

    // The hooks capture this, so the View has to stay in place and outlive the state; the tests
    // declare it first for that reason.
    PaymentWebViewState::Hooks hooks()
    {
        PaymentWebViewState::Hooks h;
        h.orderStatus = [this](QString tradeNo) -> QCoro::Task<std::optional<qint64>> {
            log.append(QStringLiteral("status(%1)").arg(tradeNo));
            co_return status;
        };
        h.close = [this](bool paid) {
            log.append(paid ? QStringLiteral("close(true)") : QStringLiteral("close(false)"));
        };
        // Not logged, unlike the other hooks: it is a question without an effect, and the expected
        // logs leave it out.
        h.canGoBack = [this] { return history; };
        h.goBack = [this] { log.append(QStringLiteral("back")); };
        h.askLeave = [this]() -> QCoro::Task<std::optional<LeaveAction>> {
            log.append(QStringLiteral("ask"));
            co_return leave;
        };
        return h;
    }
};

TEST(PaymentWebView, OnlyThePanelsStatusCountsAsPaid)
{
    struct Case {
        const char* name;
        const char* tradeNo;
        std::optional<qint64> status;
        QStringList log;
    };
    // Status 1 and 3 close as paid, 0 and a missing answer as unpaid. The last row scripts status
    // 1 but has no trade number, so the panel must not even be asked.
    const Case cases[] = {
        {"paid", "T1", 1, {"status(T1)", "close(true)"}},
        {"completed", "T1", 3, {"status(T1)", "close(true)"}},
        {"still waiting", "T1", 0, {"status(T1)", "close(false)"}},
        {"no answer", "T1", std::nullopt, {"status(T1)", "close(false)"}},
        {"no order to ask about", "", 1, {"close(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view;
        view.status = c.status;
        PaymentWebViewState state(QString::fromLatin1(c.tradeNo), view.hooks());
        awaitTask(state.onUrlChanged(QStringLiteral("https://pay.example/pay/success")));
        // A later address changes nothing.
        awaitTask(state.onUrlChanged(QStringLiteral("https://pay.example/pay/success?again")));
        EXPECT_EQ(view.log, c.log);
    }
}

TEST(PaymentWebView, BackGoesBackInsideThenAsks)
{
    struct Case {
        const char* name;
        bool history;
        std::optional<LeaveAction> answer;
        QStringList log;
    };
    // With history the scripted leave answer must stay unused: the log ends at back, without an
    // ask.
    const Case cases[] = {
        {"history", true, LeaveAction::leave, {"back"}},
        {"continue", false, LeaveAction::cancel, {"ask"}},
        {"tap outside", false, std::nullopt, {"ask"}},
        {"give up", false, LeaveAction::leave, {"ask", "close(false)"}},
        {"says paid", false, LeaveAction::paid, {"ask", "status(T1)", "close(true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View view;
        view.history = c.history;
        view.leave = c.answer;
        // The panel would say paid in every row, yet giving up still closes with false; the status
        // is asked for just after the answer paid.
        view.status = 1;
        PaymentWebViewState state(QStringLiteral("T1"), view.hooks());
        awaitTask(state.onWillPop());
        EXPECT_EQ(view.log, c.log);
    }
}

} // namespace
} // namespace korvel::commerce::test
