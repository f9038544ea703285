#pragma once

// A checkout dialog's opener for tests: the statuses it answers in turn (a missing one fails the query), a gate to
// hold a query, the give-up answer, and a log of what the dialog asked and did.

#include "async/completion.h"
#include "pages/commerce/checkout_dialog_state.h"
#include "panel/panel_error.h"

#include <QStringList>

namespace korvel::commerce::test {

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

} // namespace korvel::commerce::test
