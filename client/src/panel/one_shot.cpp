/*
 * Lets coroutines wait for one event, each with its own time limit. wait() parks a waiter in the
 * shared state; whichever comes first, fire() or the waiter's timer, sets its done flag and
 * resumes it, and the other then leaves it alone. Nothing here locks, so all calls and timer
 * callbacks belong on one thread.
 */
#include "panel/one_shot.h"

namespace korvel::panel {

OneShot::OneShot() : _state(std::make_shared<State>()) {}

void OneShot::fire()
{
    if (_state->fired) {
        return;
    }
    _state->fired = true;
    // Taken out before resuming, because a resumed waiter may destroy this object: the loop
    // touches only the local list, which also keeps the waiters alive.
    const auto waiters = std::move(_state->waiters);
    _state->waiters.clear();
    for (const auto& w : waiters) {
        // A timer that runs while an earlier waiter is being resumed can have ended this one
        // already.
        if (w->done) {
            continue;
        }
        w->done = true;
        w->fired = true;
        w->timer.reset();
        w->handle.resume();
    }
}

QCoro::Task<bool> OneShot::wait(Clock& clock, qint64 limitMs)
{
    if (_state->fired) {
        co_return true;
    }
    struct Awaiter {
        std::shared_ptr<State> state;
        std::shared_ptr<Waiter> waiter;
        Clock& clock;
        qint64 limitMs;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            waiter->handle = h;
            state->waiters.push_back(waiter);
            if (limitMs > 0) {
                // Weak: the timer is owned by the waiter itself.
                waiter->timer =
                    clock.schedule(limitMs, [weakState = std::weak_ptr(state), weakWaiter = std::weak_ptr(waiter)] {
                        const auto w = weakWaiter.lock();
                        if (!w || w->done) {
                            return;
                        }
                        // The waiter's fired flag stays false on this path, so its wait gives
                        // false.
                        w->done = true;
                        if (const auto s = weakState.lock()) {
                            s->waiters.remove(w);
                        }
                        w->handle.resume();
                    });
            }
        }
        bool await_resume() const noexcept { return waiter->fired; }
    };
    // A named awaiter: GCC 12 can destroy a temporary one twice when the coroutine is resumed from outside.
    Awaiter awaiter{_state, std::make_shared<Waiter>(), clock, limitMs};
    const bool fired = co_await awaiter;
    co_return fired;
}

} // namespace korvel::panel
