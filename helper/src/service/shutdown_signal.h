// The shutdown signal: false at the start of the service, set once by whoever stops it (the control handler, or a
// termination signal on Linux), awaited by the service run.
#pragma once

#include <functional>
#include <mutex>

namespace korvel::helper {

class ShutdownSignal {
public:
    // Thread-safe; only the first call counts. When nothing waits any more, nothing happens.
    void set();
    bool isSet() const;
    // `onSet` runs once when the signal is set, at once if it already is. It must be quick (it runs under a lock).
    void whenSet(std::function<void()> onSet);
    void stopWaiting();

private:
    mutable std::mutex _mutex;
    bool _set = false;
    std::function<void()> _waiter;
};

} // namespace korvel::helper
