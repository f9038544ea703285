#pragma once

// Turns the event loop while a test waits: for a condition, or for a task started here whose outcome is kept, so
// a test can move a manual clock or a server while the task runs. Every wait has a real-time ceiling and never
// sleeps a fixed time. (QCoro::waitFor would wait forever on a task that throws.)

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

// The condition's last value. Objects handed to deleteLater meanwhile are deleted, as a running loop would.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait below now and then, so the condition is looked at again
    tick.start(5);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Turns the event loop for a while: lets work that should NOT complete show itself.
inline void settle(int realMs = 50)
{
    waitUntil([] { return false; }, realMs);
}

// The outcome of a started task.
template <class T>
struct Pending {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;

    // The failure, as E; throws when there is none or another kind.
    template <class E>
    E failure() const
    {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E& e) {
            return e;
        }
        throw std::logic_error("the task did not fail with the expected kind");
    }
};

template <class T>
std::shared_ptr<Pending<T>> start(QCoro::Task<T> task)
{
    auto pending = std::make_shared<Pending<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> p) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                p->value.emplace(true);
            } else {
                p->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

// The task's value, or its error rethrown; std::runtime_error when it does not finish in time.
template <class T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto pending = start(std::move(task));
    if (!waitUntil([&] { return pending->done; }, timeoutMs)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*pending->value);
    }
}

} // namespace korvel::testing
