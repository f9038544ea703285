#pragma once

// Flight: one run of an asynchronous operation that several callers share (single flight). The owner records the
// flight (startIn), which forgets it when it ends, before any joiner resumes, if it is still the one recorded.
// Every join() resumes with the run's value or rethrows its failure.

#include "async/clock.h"
#include "async/completion.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korvel {

template <class T>
class Flight {
public:
    // Records a new flight of task (already running) in slot, which is emptied when the flight ends if it still
    // holds that flight; alsoOnEnd runs then as well. The slot must outlive the flight, or be emptied first.
    static std::shared_ptr<Flight> startIn(std::shared_ptr<Flight>& slot, QCoro::Task<T> task,
                                           std::function<void()> alsoOnEnd = {})
    {
        auto flight = std::make_shared<Flight>();
        slot = flight;
        std::function<void()> onEnd = [&slot, f = flight.get(), alsoOnEnd = std::move(alsoOnEnd)] {
            if (slot.get() == f) {
                slot.reset();
                if (alsoOnEnd) {
                    alsoOnEnd();
                }
            }
        };
        run(flight, std::move(task), std::move(onEnd));
        return flight;
    }

    bool hasEnded() const { return _ended.isCompleted(); }

    // The run's value, or its failure rethrown.
    QCoro::Task<T> join() const
    {
        const Future<T> ended = _ended.future(); // keeps the outcome while this caller waits
        co_return co_await ended;
    }

    // True when the run ended within limitMs (0: no limit); its outcome is not looked at.
    QCoro::Task<bool> waitEnd(Clock& clock, qint64 limitMs = 0) const
    {
        const Future<T> ended = _ended.future();
        const bool done = co_await ended.wait(clock, limitMs);
        co_return done;
    }

private:
    static QCoro::Task<> run(std::shared_ptr<Flight> self, QCoro::Task<T> task, std::function<void()> onEnd)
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
            outcome.setError(std::current_exception()); // every joiner gets it
        }
        if (onEnd) {
            onEnd();
        }
        self->_ended.completeWith(std::move(outcome));
    }

    Completer<T> _ended;
};

} // namespace korvel
