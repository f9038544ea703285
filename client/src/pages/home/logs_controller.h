#pragma once

// The logs view's state: follows the in-app log ring (copied only on change), brings the newest copy into the view
// at most once per 300 ms window (after the frame), filters by level keywords and search, follows the end until
// the user scrolls, and exports the whole ring.

#include "async/clock.h"
#include "models/core_records.h"
#include "util/throttler.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace korvel::state {
class Container;
}

namespace korvel::actions {
class Actions;
}

namespace korvel::home {

class LogsController : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kThrottleMs = 300;
    using AfterFrame = std::function<void(std::function<void()>)>;

    // container and clock outlive the controller; afterFrame runs a function after the next frame.
    LogsController(state::Container& container, Clock& clock, AfterFrame afterFrame, QObject* parent = nullptr);

    const LogsState& state() const { return _state; }
    QList<Log> shown() const { return _state.list(); }

    void setQuery(const QString& query);
    void setKeywords(const QList<QString>& keywords);
    // Any scroll by the user turns following off; the floating button toggles it.
    void setAutoScrollToEnd(bool on);
    void toggleAutoScrollToEnd() { setAutoScrollToEnd(!_state.autoScrollToEnd); }

    // The long press: exports the whole ring; a failure is logged and told, a saved file confirmed, a cancelled
    // dialog says nothing. actions outlives the call.
    static QCoro::Task<> exportLogs(actions::Actions& actions);

signals:
    void stateChanged();

private:
    void onLogs(const QList<Log>& logs);
    void setState(LogsState state);

    AfterFrame _afterFrame;
    Throttler _throttler;
    QList<Log> _snapshot;
    LogsState _state;
};

} // namespace korvel::home
