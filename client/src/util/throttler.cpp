#include "util/throttler.h"

namespace korvel {

Throttler::Throttler(Clock& clock) : _clock(clock) {}

bool Throttler::call(FunctionTag tag, std::function<void()> function, qint64 durationMs, bool fire)
{
    const int key = enumIndex(tag);
    if (_windows.contains(key)) {
        return true;
    }
    if (fire) {
        function();
        _windows.insert(key, _clock.schedule(durationMs, [this, tag] { cancel(tag); }));
    } else {
        // The entry goes after the call, so a call made from inside the function is dropped.
        _windows.insert(key, _clock.schedule(durationMs, [this, tag, function = std::move(function)] {
            const auto run = function;
            run();
            cancel(tag);
        }));
    }
    return false;
}

void Throttler::cancel(FunctionTag tag)
{
    if (auto timer = _windows.take(enumIndex(tag))) {
        timer->cancel();
    }
}

} // namespace korvel
