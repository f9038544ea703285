#include "util/debouncer.h"

namespace korvel {

Debouncer::Debouncer(Clock& clock) : _clock(clock) {}

void Debouncer::call(FunctionTag tag, std::function<void()> function, qint64 durationMs)
{
    call(enumToString(tag), std::move(function), durationMs);
}

void Debouncer::call(const QString& tag, std::function<void()> function, qint64 durationMs)
{
    cancel(tag);
    _pending.insert(tag, _clock.schedule(durationMs, [this, tag, function = std::move(function)] {
        // The entry goes before the call, so a call made from inside the function starts a fresh wait.
        const auto run = function;
        cancel(tag);
        run();
    }));
}

void Debouncer::cancel(FunctionTag tag) { cancel(enumToString(tag)); }

void Debouncer::cancel(const QString& tag)
{
    if (auto timer = _pending.take(tag)) {
        timer->cancel();
    }
}

} // namespace korvel
