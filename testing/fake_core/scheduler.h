#pragma once

// Runs tasks on one thread of its own at their due times (equal times in the order given).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace fake_core {

class Scheduler {
public:
    using Clock = std::chrono::steady_clock;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void after(long ms, std::function<void()> task);
    // Runs the task every ms, the first time after ms.
    void every(long ms, std::function<void()> task);

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::multimap<Clock::time_point, std::function<void()>> _tasks;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace fake_core
