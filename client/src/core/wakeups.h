#pragma once

// Many deadline waits on one clock timer. The timer is re-armed only when an earlier deadline comes in, so a wait
// that ends before its deadline (a call answered in time, the common case) costs no timer of its own.

#include "async/clock.h"
#include "async/completion.h"

#include <limits>
#include <map>
#include <memory>

namespace korvel::core {

class Wakeups {
    using Entries = std::multimap<qint64, Completer<>>;

public:
    // A registered deadline; leaving it unfired withdraws it.
    class Wait {
    public:
        Wait(Wakeups& owner, Entries::iterator entry) : _owner(owner), _entry(entry), _fired(entry->second.future()) {}
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        ~Wait();

        // Completes at the deadline.
        const Future<>& fired() const { return _fired; }

    private:
        Wakeups& _owner;
        Entries::iterator _entry;
        Future<> _fired;
    };

    explicit Wakeups(Clock& clock) : _clock(clock) {}

    // The wait ends when the clock reaches deadlineMs (Clock::nowMs() time).
    std::unique_ptr<Wait> at(qint64 deadlineMs);

private:
    void fire();
    void arm(qint64 deadlineMs);

    Clock& _clock;
    Entries _entries;
    std::unique_ptr<TimerHandle> _timer;
    qint64 _armedFor = std::numeric_limits<qint64>::max();
};

} // namespace korvel::core
