/*
 * Keeps waits sorted by deadline and one timer set for the earliest: at() adds a wait, and fire()
 * completes those that are due and arms the timer for the next.
 */
#include "core/wakeups.h"

namespace korvel::core {

Wakeups::Wait::~Wait()
{
    if (!_fired.isReady()) {
        _owner._entries.erase(_entry); // fired entries were removed when they fired
    }
}

std::unique_ptr<Wakeups::Wait> Wakeups::at(qint64 deadlineMs)
{
    const auto entry = _entries.emplace(deadlineMs, Completer<>());
    // Armed for 500, a deadline of 800 is only stored, while 300 re-arms the timer; 500 gets its
    // turn again from fire().
    if (deadlineMs < _armedFor) {
        arm(deadlineMs);
    }
    return std::make_unique<Wait>(*this, entry);
}

void Wakeups::arm(qint64 deadlineMs)
{
    _armedFor = deadlineMs;
    _timer = _clock.schedule(std::max<qint64>(0, deadlineMs - _clock.nowMs()), [this] { fire(); });
}

void Wakeups::fire()
{
    const qint64 now = _clock.nowMs();
    QList<Completer<>> due;
    while (!_entries.empty() && _entries.begin()->first <= now) {
        due.append(_entries.begin()->second);
        _entries.erase(_entries.begin());
    }
    // Nothing is armed now; the largest value lets at() arm for an earlier deadline.
    _armedFor = std::numeric_limits<qint64>::max();
    if (!_entries.empty()) {
        arm(_entries.begin()->first);
    }
    // Waiters resume last: they may register new deadlines.
    for (const Completer<>& waiter : due) {
        waiter.complete();
    }
}

} // namespace korvel::core
