#pragma once

// Debouncer postpones a function until calls for the same tag have stopped for a while: each call restarts the
// tag's wait, and only the latest call's function runs, once, `duration` after it. Tags never affect each other.
//
// It runs on the event loop of its clock's timers; the global instance uses the system clock, tests hand in a
// ManualClock. A function's own failures are not caught here.

#include "async/clock.h"
#include "enum/enum.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace korvel {

inline constexpr qint64 kDefaultDebounceMs = 600;

class Debouncer {
public:
    explicit Debouncer(Clock& clock);

    // The function captures what would be its arguments.
    void call(FunctionTag tag, std::function<void()> function, qint64 durationMs = kDefaultDebounceMs);
    void call(const QString& tag, std::function<void()> function, qint64 durationMs = kDefaultDebounceMs);
    void cancel(FunctionTag tag);
    void cancel(const QString& tag);

private:
    Clock& _clock;
    QHash<QString, std::shared_ptr<TimerHandle>> _pending;
};

} // namespace korvel
