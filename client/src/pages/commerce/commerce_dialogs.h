#pragma once

// Small pieces the commerce screens share: a two-button question, the message over the window, and the money
// text of the panel's cents.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <optional>

namespace korvel::app {
class GlobalState;
}

namespace korvel::commerce {

// A dialog with the title, the message and two buttons: cancelLabel finishes with false, confirmLabel with true; a
// tap outside with none. Fails without a root window.
QCoro::Task<std::optional<bool>> askQuestion(app::GlobalState& globalState, QWidget* context, QString title,
                                             QString message, QString cancelLabel, QString confirmLabel);

// The give-up question of the checkout dialog: "Return" false, "Continue cancel" true, a tap outside none; none
// when the context has gone.
QCoro::Task<std::optional<bool>> askGiveUp(app::GlobalState& globalState, QPointer<QWidget> context);

// The symbol and the cents as units with two decimals; a negative amount keeps its minus in front.
QString formatCents(const QString& symbol, qint64 cents);

} // namespace korvel::commerce
