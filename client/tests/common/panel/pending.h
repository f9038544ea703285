#pragma once

// Starts a task and keeps its outcome, so a test can move a manual clock or a server while the task runs, and
// turns the event loop until a condition holds (with a real-time ceiling, never a fixed sleep).

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvel::test {

template <class T>
struct Pending {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    // The failure, rethrown as E; fails the test when there is none or another kind.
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
            p->value.emplace(co_await std::move(t));
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    }(std::move(task), pending);
    return pending;
}

// Turns the event loop until condition() holds; false when realMs passed first.
inline bool runUntil(const std::function<bool()>& condition, int realMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > realMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition()) {
            QThread::msleep(1);
        }
    }
    return true;
}

// Turns the event loop until the task ends and gives its value or rethrows its failure.
template <class T>
T await(QCoro::Task<T> task)
{
    auto pending = start(std::move(task));
    if (!runUntil([&] { return pending->done; })) {
        throw std::runtime_error("the task did not end");
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    return std::move(*pending->value);
}

// Turns the event loop for a while: lets in-flight network work that should NOT complete show itself.
inline void settle(int realMs = 50)
{
    runUntil([] { return false; }, realMs);
}

} // namespace korvel::test
