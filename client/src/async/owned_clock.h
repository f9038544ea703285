#pragma once

#include "async/clock.h"

namespace korvel {

// Another clock's time, whose timers call back only while this clock lives: an owner that keeps one for its waits
// is never resumed by a timer of its own after it has gone, though the clock under it runs on.
class OwnedClock : public Clock {
public:
    explicit OwnedClock(Clock& base) : _base(base) {}

    qint64 nowMs() const override { return _base.nowMs(); }
    QDateTime now() const override { return _base.now(); }
    std::unique_ptr<TimerHandle> schedule(qint64 ms, std::function<void()> fn) override;
    std::unique_ptr<TimerHandle> every(qint64 ms, std::function<void()> fn) override;

private:
    Clock& _base;
    Lifetime _lifetime;
};

} // namespace korvel
