#pragma once

// One-shot results that many coroutines can await, and waits bounded by the injectable clock.
//
// A Completer settles once (a value or an error; later attempts are ignored); every Future of it, awaited before or
// after, gives a copy of the value or rethrows the error. Awaiters and callbacks run synchronously inside the
// settling call, in the order they were registered, so state must be consistent before settling.

#include "async/clock.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace korvel::core {

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct FutureState {
    bool settled = false;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> callbacks;

    void runCallbacks()
    {
        auto pending = std::move(callbacks);
        callbacks.clear();
        for (auto& fn : pending) {
            fn();
        }
    }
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
    T result() const
    {
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *_state->value;
        }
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
            T await_resume() const { return Future(state).result(); }
        };
        return Awaiter{_state};
    }

private:
    std::shared_ptr<detail::FutureState<T>> _state;
};

template <class T = void>
class Completer {
public:
    Completer() : _state(std::make_shared<detail::FutureState<T>>()) {}

    bool isCompleted() const { return _state->settled; }
    Future<T> future() const { return Future<T>(_state); }

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool complete(U value) const
    {
        return settle([&](auto& s) { s.value.emplace(std::move(value)); });
    }

    template <class U = T>
        requires std::is_void_v<U>
    bool complete() const
    {
        return settle([](auto& s) { s.value.emplace(); });
    }

    bool completeError(std::exception_ptr error) const
    {
        return settle([&](auto& s) { s.error = std::move(error); });
    }

private:
    template <class Fn>
    bool settle(Fn&& fill) const
    {
        if (_state->settled) {
            return false;
        }
        auto keep = _state; // a resumed awaiter may drop the last other reference
        fill(*keep);
        keep->settled = true;
        keep->runCallbacks();
        return true;
    }

    std::shared_ptr<detail::FutureState<T>> _state;
};

// Runs a task to its end on its own and gives its outcome as a future that any number of callers can await.
template <class T>
Future<T> startFuture(QCoro::Task<T> task)
{
    Completer<T> completer;
    [](QCoro::Task<T> t, Completer<T> c) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                c.complete();
            } else {
                c.complete(co_await t);
            }
        } catch (...) {
            c.completeError(std::current_exception());
        }
    }(std::move(task), completer);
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

} // namespace korvel::core
