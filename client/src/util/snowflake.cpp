#include "util/snowflake.h"

#include "base/errors.h"

#include <chrono>

namespace korvel {

qint64 Snowflake::next()
{
    // The process's one sequence: ids drawn anywhere in it must never collide, as with a UUID source.
    static Snowflake sequence;
    return sequence.id();
}

Snowflake::Snowflake(Clock clock) : _clock(std::move(clock))
{
    if (!_clock) {
        _clock = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

qint64 Snowflake::nowMs() const
{
    const qint64 us = _clock();
    // floor division, also for times before the epoch
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

qint64 Snowflake::id()
{
    std::lock_guard lock(_mutex);
    qint64 t = nowMs();
    qint64 sequence = _sequence;
    if (t < _lastMs) {
        throw ArgumentError(
            QStringLiteral("Clock moved backwards. Refusing to generate id for %1 milliseconds").arg(_lastMs - t));
    }
    if (t == _lastMs) {
        sequence = (sequence + 1) % 4096;
        if (sequence == 0) {
            while (t <= _lastMs) {
                t = nowMs();
            }
        }
    } else {
        sequence = 0;
    }
    _sequence = sequence;
    _lastMs = t;
    return ((t - epochMs) << 22) | (workerId << 12) | sequence;
}

} // namespace korvel
