#pragma once

// runInBackground runs a function on a worker thread and resumes the awaiting coroutine on its own event loop
// with the function's value, or rethrows the function's exception there unchanged. The function takes and
// returns plain values: it must not touch anything the event loop may change meanwhile.
//
// GCC 12 destroys twice a lambda or brace-initialised aggregate passed as a temporary argument inside a
// coroutine, when the statement also awaits or the callee is itself a coroutine. So the task functions here are
// plain functions that hand a named lambda on, and code inside coroutines names such arguments first.

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvel {

namespace detail {

template <class R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
};

template <class R>
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future)
{
    Outcome<R> outcome = co_await future;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.value);
}

} // namespace detail

template <class Fn>
QCoro::Task<std::invoke_result_t<Fn>> runInBackground(Fn fn)
{
    using R = std::invoke_result_t<Fn>;
    return detail::awaitOutcome<R>(QtConcurrent::run([fn = std::move(fn)]() mutable {
        detail::Outcome<R> o;
        try {
            o.value.emplace(fn());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    }));
}

} // namespace korvel
