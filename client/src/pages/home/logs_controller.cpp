/*
 * Keeps the newest copy of the log list beside the state the view draws from, which also holds the
 * query, the keywords and the follow flag. A changed list replaces the copy at once, then goes
 * through the throttler and the after-frame callback before it enters the state. The setters skip
 * both and go straight to setState, where stateChanged is emitted. The export is static and works
 * only through the actions passed in.
 */
#include "pages/home/logs_controller.h"

#include "l10n/app_localizations.h"
#include "providers/actions/actions.h"
#include "providers/actions/logs_action.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "util/common_print.h"

#include <QPointer>

namespace korvel::home {

LogsController::LogsController(state::Container& container, Clock& clock, AfterFrame afterFrame, QObject* parent)
    : QObject(parent), _afterFrame(std::move(afterFrame)), _throttler(clock)
{
    _snapshot = container.read(providers::logsProvider).list();
    // Set without a signal, since nobody can be connected yet; the owner has to read the first
    // state itself.
    _state.logs = _snapshot;
    container.changes(providers::logsProvider, this, [this](const FixedList<Log>& logs) { onLogs(logs.list()); });
}

void LogsController::onLogs(const QList<Log>& logs)
{
    if (logs == _snapshot) {
        return;
    }
    // Every change replaces the snapshot; only the window's end brings it into the view.
    _snapshot = logs;
    const QPointer self(this);
    _throttler.call(
        FunctionTag::logs,
        [self] {
            if (!self || self->_snapshot == self->_state.logs) {
                return;
            }
            self->_afterFrame([self] {
                if (!self) {
                    return;
                }
                // State and snapshot are read when the callback runs, not when it was queued, so a
                // query set meanwhile is kept and the latest lines go in.
                LogsState next = self->_state;
                next.logs = self->_snapshot;
                self->setState(std::move(next));
            });
        },
        kThrottleMs);
}

void LogsController::setQuery(const QString& query)
{
    LogsState next = _state;
    next.query = query;
    setState(std::move(next));
}

void LogsController::setKeywords(const QList<QString>& keywords)
{
    LogsState next = _state;
    next.keywords = keywords;
    setState(std::move(next));
}

void LogsController::setAutoScrollToEnd(bool on)
{
    LogsState next = _state;
    next.autoScrollToEnd = on;
    setState(std::move(next));
}

void LogsController::setState(LogsState state)
{
    // A setter given the present value stops here and causes no redraw.
    if (state == _state) {
        return;
    }
    _state = std::move(state);
    emit stateChanged();
}

QCoro::Task<> LogsController::exportLogs(actions::Actions& actions)
{
    const l10n::AppLocalizations& texts = actions.services().texts();
    bool saved = false;
    try {
        saved = co_await actions.logs().exportLogs();
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        CommonPrint::log(QStringLiteral("Export logs ===> ") + text, LogLevel::warning);
        actions.services().shell.showNotifier(text);
        co_return;
    }
    if (saved) {
        co_await actions.services().shell.showMessage(texts.exportSuccess());
    }
}

} // namespace korvel::home
