#pragma once

// Runs the event loop until a task ends and gives its value or rethrows its error (QCoro::waitFor would wait
// forever on a task that throws).

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace korvel::test {

template <class T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    run();
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

} // namespace korvel::test
