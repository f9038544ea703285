#pragma once

// The one completion primitive: a Completer settles once (a value or an error; later attempts are ignored) and every
// Future of it, awaited before or after, gives a copy of the value or rethrows the error. Awaiters and callbacks run
// synchronously inside the settling call, in the order they were registered, so state must be consistent before
// settling. A Future's wait() bounds the wait by the injectable clock without looking at the outcome.
//
// Outcome is the settled value or error on its own: what a worker thread hands back through a QFuture, and what a
// Completer holds.

#include "async/clock.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvel {

// The error half of an outcome, for code that fails an outcome without knowing its value type.
class OutcomeError {
public:
    bool failed() const { return _error != nullptr; }
    const std::exception_ptr& error() const { return _error; }
    void setError(std::exception_ptr error) { _error = std::move(error); }

protected:
    std::exception_ptr _error;
};

// A value or the error that stood in its place; empty until set.
template <class T = void>
class Outcome : public OutcomeError {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool isSet() const { return _value.has_value() || failed(); }
    bool hasValue() const { return _value.has_value(); }

    template <class U = T>
        requires(!std::is_void_v<U>)
    void setValue(U value) { _value.emplace(std::move(value)); }
    template <class U = T>
        requires std::is_void_v<U>
    void setValue() { _value.emplace(); }

    // Runs fn and keeps its value or the exception it threw.
    template <class Fn>
    void capture(Fn&& fn)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                std::forward<Fn>(fn)();
                _value.emplace();
            } else {
                _value.emplace(std::forward<Fn>(fn)());
            }
        } catch (...) {
            _error = std::current_exception();
        }
    }

    // A copy of the value, or the error rethrown. Only for a set outcome.
    T get() const
    {
        if (_error) {
            std::rethrow_exception(_error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *_value;
        }
    }
    // The value moved out, or the error rethrown.
    T take()
    {
        if (_error) {
            std::rethrow_exception(_error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*_value);
        }
    }

private:
    std::optional<Stored> _value;
};

namespace detail {

template <class T>
struct FutureState {
    Outcome<T> outcome;
    bool settled = false;
    // A list, so that a wait that gives up can take its callback back.
    std::list<std::function<void()>> callbacks;

    void runCallbacks()
    {
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto& fn : pending) {
            fn();
        }
    }
};

// One bounded wait: resumed by whichever comes first, the settling or the clock's timer.
struct BoundedWait {
    std::coroutine_handle<> handle;
    std::unique_ptr<TimerHandle> timer;
    bool settled = false;
    bool done = false;
};

} // namespace detail

template <class T = void>
class Future {
public:
    Future() = default;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : _state(std::move(state)) {}

    bool isValid() const { return _state != nullptr; }
    bool isReady() const { return _state && _state->settled; }

    // Calls fn once the future is settled; at once when it already is.
    void whenReady(std::function<void()> fn) const
    {
        if (_state->settled) {
            fn();
        } else {
            _state->callbacks.push_back(std::move(fn));
        }
    }

    // The value (a copy), or the error rethrown. Only for a settled future.
    T result() const { return _state->outcome.get(); }
    // The error of a settled future; null after a value.
    std::exception_ptr error() const { return _state->outcome.error(); }

    // True once settled (either way), false when limitMs (0: none) passed first on the clock.
    QCoro::Task<bool> wait(Clock& clock, qint64 limitMs = 0) const
    {
        if (_state->settled) {
            co_return true;
        }
        // Named, not a temporary: see "Coroutines and asynchrony" in DEVELOPING.md.
        BoundedAwaiter awaiter{_state, std::make_shared<detail::BoundedWait>(), &clock, limitMs};
        const bool settled = co_await awaiter;
        co_return settled;
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<detail::FutureState<T>> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> h)
            {
                state->callbacks.push_back([h] { h.resume(); });
            }
            T await_resume() const { return state->outcome.get(); }
        };
        return Awaiter{_state};
    }

private:
    struct BoundedAwaiter {
        std::shared_ptr<detail::FutureState<T>> state;
        std::shared_ptr<detail::BoundedWait> wait;
        Clock* clock;
        qint64 limitMs;

        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> h)
        {
            wait->handle = h;
            state->callbacks.push_back([w = wait] {
                if (!w->done) {
                    w->done = true;
                    w->settled = true;
                    w->timer.reset();
                    w->handle.resume();
                }
            });
            if (limitMs > 0) {
                // Weak: the timer belongs to the wait itself; the state may be gone by then.
                wait->timer =
                    clock->schedule(limitMs, [weakState = std::weak_ptr(state), weakWait = std::weak_ptr(wait),
                                              entry = std::prev(state->callbacks.end())] {
                        const auto w = weakWait.lock();
                        if (!w || w->done) {
                            return;
                        }
                        w->done = true;
                        if (const auto s = weakState.lock(); s && !s->settled) {
                            s->callbacks.erase(entry);
                        }
                        w->handle.resume();
                    });
            }
        }
        bool await_resume() const noexcept { return state->settled; }
    };

    std::shared_ptr<detail::FutureState<T>> _state;
};

template <class T = void>
class Completer {
public:
    Completer() : _state(std::make_shared<detail::FutureState<T>>()) {}

    bool isCompleted() const { return _state->settled; }
    Future<T> future() const { return Future<T>(_state); }
    // Its future's bounded wait.
    QCoro::Task<bool> wait(Clock& clock, qint64 limitMs = 0) const { return future().wait(clock, limitMs); }

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) const
    {
        return settle([&](Outcome<T>& o) { o.setValue(std::move(value)); });
    }

    template <class U = T>
        requires std::is_void_v<U>
    bool complete() const
    {
        return settle([](Outcome<T>& o) { o.setValue(); });
    }

    bool completeError(std::exception_ptr error) const
    {
        return settle([&](Outcome<T>& o) { o.setError(std::move(error)); });
    }

    // Settles with an outcome already set.
    bool completeWith(Outcome<T> outcome) const
    {
        return settle([&](Outcome<T>& o) { o = std::move(outcome); });
    }

private:
    template <class Fn>
    bool settle(Fn&& fill) const
    {
        if (_state->settled) {
            return false;
        }
        auto keep = _state; // a resumed awaiter may drop the last other reference
        fill(keep->outcome);
        keep->settled = true;
        keep->runCallbacks();
        return true;
    }

    std::shared_ptr<detail::FutureState<T>> _state;
};

namespace detail {

template <class T>
QCoro::Task<> settleFrom(QCoro::Task<T> task, Completer<T> completer)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.setValue();
        } else {
            outcome.setValue(co_await task);
        }
    } catch (...) {
        outcome.setError(std::current_exception()); // handed to whoever awaits the future
    }
    completer.completeWith(std::move(outcome));
}

} // namespace detail

// Runs a task to its end on its own and gives its outcome as a future that any number of callers can await.
template <class T>
Future<T> startFuture(QCoro::Task<T> task)
{
    Completer<T> completer;
    detail::settleFrom(std::move(task), completer);
    return completer.future();
}

// Resumes once any of the futures is settled or, with a clock, once ms have passed. Never throws: the caller
// looks at the futures to learn which came first.
template <class... F>
QCoro::Task<> firstSettled(Clock* clock, qint64 ms, F... futures)
{
    Completer<> gate;
    (futures.whenReady([gate] { gate.complete(); }), ...);
    std::unique_ptr<TimerHandle> timer;
    if (clock && !gate.isCompleted()) {
        timer = clock->schedule(ms, [gate] { gate.complete(); });
    }
    co_await gate.future();
}

// The future's outcome, or the error that onTimeout makes when ms pass first.
template <class T>
QCoro::Task<T> within(Clock& clock, qint64 ms, Future<T> future, std::function<std::exception_ptr()> onTimeout)
{
    co_await firstSettled(&clock, ms, future);
    if (!future.isReady()) {
        std::rethrow_exception(onTimeout());
    }
    co_return future.result();
}

// Connections cut when the holder goes.
class ScopedConnections {
public:
    ScopedConnections() = default;
    ScopedConnections(const ScopedConnections&) = delete;
    ScopedConnections& operator=(const ScopedConnections&) = delete;
    ~ScopedConnections() { reset(); }

    void add(QMetaObject::Connection c) { _connections.push_back(std::move(c)); }
    void reset()
    {
        for (const auto& c : _connections) {
            QObject::disconnect(c);
        }
        _connections.clear();
    }

private:
    std::vector<QMetaObject::Connection> _connections;
};

} // namespace korvel
