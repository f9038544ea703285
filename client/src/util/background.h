#pragma once

// runInBackground runs a function on a worker thread and resumes the awaiting coroutine on its own event loop
// with the function's value, or rethrows the function's exception there unchanged. The function takes and
// returns plain values: it must not touch anything the event loop may change meanwhile.
//
// A plain function that hands a named lambda on: see "Coroutines and asynchrony" in DEVELOPING.md.

#include "async/completion.h"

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
QCoro::Task<R> awaitOutcome(QFuture<Outcome<R>> future)
{
    Outcome<R> outcome = co_await future;
    co_return outcome.take();
}

} // namespace detail

template <class Fn>
QCoro::Task<std::invoke_result_t<Fn>> runInBackground(Fn fn)
{
    using R = std::invoke_result_t<Fn>;
    return detail::awaitOutcome<R>(QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome<R> o;
        o.capture(fn); // the error goes back to the awaiting coroutine
        return o;
    }));
}

} // namespace korvel
