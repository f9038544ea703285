#pragma once

// A completion signal that fires once. Each waiter resumes when it fires (at once when it already has) or when
// the waiter's own limit passes on the clock. Waiters resume inside fire(), in the order they began to wait.

#include "async/clock.h"

#include <QCoroTask>

#include <coroutine>
#include <list>
#include <memory>

namespace korvel::panel {

class OneShot {
public:
    OneShot();

    void fire();
    bool hasFired() const { return _state->fired; }
    // True when fired, false when limitMs (0: none) passed first.
    QCoro::Task<bool> wait(Clock& clock, qint64 limitMs = 0);

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        std::unique_ptr<TimerHandle> timer;
        bool fired = false;
        bool done = false;
    };
    struct State {
        bool fired = false;
        std::list<std::shared_ptr<Waiter>> waiters;
    };

    std::shared_ptr<State> _state;
};

} // namespace korvel::panel
