#pragma once

// Time-ordered 64-bit ids: milliseconds since 2024-01-01 UTC in bits 22..63, the worker number (1) in bits
// 12..21, a per-millisecond sequence in bits 0..11. One shared, locked state serves every thread, so ids drawn
// in background workers and on the event loop never collide.

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

namespace korvel {

class Snowflake {
public:
    // Microseconds since the Unix epoch.
    using Clock = std::function<qint64()>;

    static constexpr qint64 epochMs = 1704067200000;
    static constexpr qint64 workerId = 1;

    // The next id of the process's shared sequence (system clock); ids read without one take theirs from it.
    static qint64 next();
    static qint64 buildNext(std::optional<qint64> id) { return id ? *id : next(); }

    explicit Snowflake(Clock clock = {});

    // The next id. Throws ArgumentError when the clock went back; the state is then left as it was.
    qint64 id();
    qint64 buildId(std::optional<qint64> id) { return id ? *id : this->id(); }

private:
    qint64 nowMs() const;

    Clock _clock;
    std::mutex _mutex;
    qint64 _lastMs = -1;
    qint64 _sequence = 0;
};

} // namespace korvel
