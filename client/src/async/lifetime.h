#pragma once

// "Still alive after the await": a QObject is watched with QPointer; any other owner holds a Lifetime and hands
// out its watch() to code that may run after the owner has gone (a coroutine resuming after an await, a timer or
// a queued callback), which checks the watch before touching the owner. One thread: the owner's.

#include <memory>

namespace korvel {

class LifetimeWatch {
public:
    LifetimeWatch() = default;
    explicit LifetimeWatch(std::shared_ptr<const bool> alive) : _alive(std::move(alive)) {}

    // Whether the owner is still there.
    explicit operator bool() const { return _alive && *_alive; }

private:
    std::shared_ptr<const bool> _alive;
};

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    LifetimeWatch watch() const { return LifetimeWatch(_alive); }
    // Ends the owner's life early: for a destructor that waits on work which must already see it gone.
    void end() { *_alive = false; }

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace korvel
