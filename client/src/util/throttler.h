#pragma once

// Throttler lets the first call of a tag's window through and drops the others until the window ends; the
// window does not slide. Tags never affect each other. The global instance uses the system clock, tests hand in
// a ManualClock. A function's own failures are not caught here.

#include "async/clock.h"
#include "util/debouncer.h"
#include "enum/enum.h"

#include <QHash>

#include <functional>
#include <memory>

namespace korvel {

class Throttler {
public:
    explicit Throttler(Clock& clock);

    // Returns true when the call was dropped because the tag's window is open. With fire false (the trailing
    // form) the accepted function runs when the window ends; with fire true it runs at once.
    bool call(FunctionTag tag, std::function<void()> function, qint64 durationMs = kDefaultDebounceMs,
              bool fire = false);
    void cancel(FunctionTag tag);

private:
    Clock& _clock;
    QHash<int, std::shared_ptr<TimerHandle>> _windows;
};

} // namespace korvel
