#pragma once

// SerialAsyncQueue runs asynchronous jobs strictly one after another, in the order they were added: a job starts
// once the previous one has finished, whether it succeeded or failed. Each caller gets its own job's value or
// error; a failing job never stops later ones. SerialTaskScheduler is the same guarantee under the name the
// setup actions use.
//
// Jobs that finish without suspending hand over in a loop, not by nesting, so a long backlog never deepens the
// stack. Jobs still waiting when the queue is destroyed run all the same, in order, so a job must not take its
// owner's survival for granted.

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvel {

namespace detail {

template <class>
struct TaskValue;
template <class T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

// Who may run: one holder at a time, waiters resumed in arrival order.
struct SerialState {
    bool busy = false;
    bool draining = false;
    std::deque<std::coroutine_handle<>> waiting;
    std::deque<std::coroutine_handle<>> ready;

    struct Acquire {
        SerialState& state;
        bool await_ready() noexcept
        {
            if (state.busy) {
                return false;
            }
            state.busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { state.waiting.push_back(h); }
        void await_resume() noexcept {}
    };

    // Hands the turn to the next waiter (busy stays set) or frees it.
    void release()
    {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        ready.push_back(waiting.front());
        waiting.pop_front();
        if (draining) {
            return;
        }
        draining = true;
        while (!ready.empty()) {
            auto h = ready.front();
            ready.pop_front();
            h.resume();
        }
        draining = false;
    }
};

} // namespace detail

class SerialAsyncQueue {
public:
    // job: a callable without arguments returning QCoro::Task<T>; add returns QCoro::Task<T>. Inside a coroutine,
    // name the job before passing it (DEVELOPING.md, "Coroutines and asynchrony").
    template <class Job>
    std::invoke_result_t<Job> add(Job job)
    {
        return runSerially(_state, std::move(job));
    }

private:
    template <class Job>
    static std::invoke_result_t<Job> runSerially(std::shared_ptr<detail::SerialState> state, Job job)
    {
        using T = typename detail::TaskValue<std::invoke_result_t<Job>>::type;
        co_await detail::SerialState::Acquire{*state};
        std::exception_ptr error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await job();
            } catch (...) {
                error = std::current_exception();
            }
            state->release();
            if (error) {
                std::rethrow_exception(error);
            }
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await job());
            } catch (...) {
                error = std::current_exception();
            }
            state->release();
            if (error) {
                std::rethrow_exception(error);
            }
            co_return std::move(*value);
        }
    }

    std::shared_ptr<detail::SerialState> _state = std::make_shared<detail::SerialState>();
};

class SerialTaskScheduler {
public:
    template <class Task>
    std::invoke_result_t<Task> run(Task task)
    {
        return _queue.add(std::move(task));
    }

private:
    SerialAsyncQueue _queue;
};

} // namespace korvel
