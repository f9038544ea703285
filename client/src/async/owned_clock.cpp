/*
 * The base clock is given a wrapped callback that tests the lifetime watch when the timer fires,
 * not when it is set, so a firing after this clock has gone does nothing.
 */
#include "async/owned_clock.h"

namespace korvel {

namespace {

std::function<void()> whileAlive(LifetimeWatch alive, std::function<void()> fn)
{
    return [alive = std::move(alive), fn = std::move(fn)] {
        if (alive) {
            fn();
        }
    };
}

} // namespace

std::unique_ptr<TimerHandle> OwnedClock::schedule(qint64 ms, std::function<void()> fn)
{
    return _base.schedule(ms, whileAlive(_lifetime.watch(), std::move(fn)));
}

std::unique_ptr<TimerHandle> OwnedClock::every(qint64 ms, std::function<void()> fn)
{
    return _base.every(ms, whileAlive(_lifetime.watch(), std::move(fn)));
}

} // namespace korvel
