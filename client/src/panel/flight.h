#pragma once

// Flight: one run of an asynchronous operation that several callers share (single flight). The owner records the
// flight (startIn), which forgets it when it ends, before any joiner resumes, if it is still the one recorded.
// Every join() resumes with the run's value or rethrows its failure.

#include "async/clock.h"
#include "panel/one_shot.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel::panel {

template <class T>
class Flight : public std::enable_shared_from_this<Flight<T>> {
public:
    // task is already running; onEnd may be empty.
    void start(QCoro::Task<T> task, std::function<void()> onEnd = {})
    {
        std::shared_ptr<Flight> self = this->shared_from_this();
        run(std::move(self), std::move(task), std::move(onEnd));
    }

    // Records a new flight of task in slot, which is emptied when the flight ends if it still holds that flight;
    // alsoOnEnd runs then as well.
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
        flight->start(std::move(task), std::move(onEnd));
        return flight;
    }

    bool hasEnded() const { return _ended.hasFired(); }

    QCoro::Task<T> join(Clock& clock)
    {
        const std::shared_ptr<Flight> keep = this->shared_from_this();
        co_await _ended.wait(clock);
        if (_error) {
            std::rethrow_exception(_error);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return *_value;
        }
    }

    // True when the run ended within limitMs (0: no limit); its outcome is not looked at.
    QCoro::Task<bool> waitEnd(Clock& clock, qint64 limitMs = 0)
    {
        const std::shared_ptr<Flight> keep = this->shared_from_this();
        const bool ended = co_await _ended.wait(clock, limitMs);
        co_return ended;
    }

private:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static QCoro::Task<> run(std::shared_ptr<Flight> self, QCoro::Task<T> task, std::function<void()> onEnd)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                self->_value.emplace();
            } else {
                self->_value.emplace(co_await std::move(task));
            }
        } catch (...) {
            self->_error = std::current_exception();
        }
        if (onEnd) {
            onEnd();
        }
        self->_ended.fire();
    }

    OneShot _ended;
    std::optional<Value> _value;
    std::exception_ptr _error;
};

} // namespace korvel::panel
