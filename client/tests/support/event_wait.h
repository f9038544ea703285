#pragma once

// Runs the event loop until a condition holds or a deadline passes, for tests that talk to real sockets and
// processes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace korvel::testing {

// The condition's last value.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;  // wakes the wait below now and then, so the condition is looked at again
    tick.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The task's value, or its error rethrown; std::runtime_error when it does not finish in time. (Unlike
// QCoro::waitFor, a task that has already finished does not hang it.)
template <class T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
            } else {
                s->value.emplace(co_await t);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    }(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

} // namespace korvel::testing
