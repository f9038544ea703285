/*
 * Measures how long the indicator has been on and turns an early stop into a timer for the rest.
 */
#include "providers/loading.h"

#include "providers/services.h"

namespace korvel::providers {

bool Loading::build(state::Ref& ref)
{
    _clock = ref.read(clockProvider);
    return false;
}

void Loading::start()
{
    _stopTimer.reset();
    _startMs = _clock->nowMs();
    setState(true);
}

void Loading::stop()
{
    // Without a start the minimum counts as reached; after 300 ms the timer runs 700 ms more.
    const qint64 elapsed = _startMs ? _clock->nowMs() - *_startMs : kMinimumMs;
    if (elapsed >= kMinimumMs) {
        setState(false);
        return;
    }
    const std::optional<qint64> startedAt = _startMs;
    _stopTimer = _clock->schedule(kMinimumMs - elapsed, [this, startedAt] {
        if (_startMs == startedAt) {
            setState(false);
        }
    });
}

} // namespace korvel::providers
