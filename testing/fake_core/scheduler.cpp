/*
 * Keeps tasks in a multimap ordered by due time, which one worker thread empties from the front.
 * The mutex guards the queue and the stop flag, but is released while a task runs.
 */
#include "scheduler.h"

namespace fake_core {

Scheduler::Scheduler() : _thread([this] { run(); }) {}

// Waits for a running task to finish and discards those still queued.
Scheduler::~Scheduler()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void Scheduler::after(long ms, std::function<void()> task)
{
    {
        std::lock_guard lock(_mutex);
        _tasks.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(task));
    }
    _wake.notify_all();
}

void Scheduler::every(long ms, std::function<void()> task)
{
    // Queued again only after the task returns: every(100) with a 30 ms task starts it about every
    // 130 ms.
    after(ms, [this, ms, task] {
        task();
        every(ms, task);
    });
}

void Scheduler::run()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_tasks.empty()) {
            _wake.wait(lock);
            continue;
        }
        const auto due = _tasks.begin()->first;
        if (Clock::now() < due) {
            _wake.wait_until(lock, due);
            continue;
        }
        auto task = std::move(_tasks.begin()->second);
        _tasks.erase(_tasks.begin());
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace fake_core
