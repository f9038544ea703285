/*
 * Implements time twice behind one interface: a real clock on QTimer and the event loop, and a
 * manual one that keeps its timers in a map sorted by due time and fires them from advance().
 * sleep() is built on schedule() alone, so coroutines wait the same way on both. A timer's handle
 * controls it, and dropping the handle cancels it.
 */
#include "async/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace korvel {
namespace {

class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(qint64 ms, bool repeat, std::function<void()> fn) : _timer(new QTimer)
    {
        _timer->setSingleShot(!repeat);
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, _timer, [fn = std::move(fn)] { fn(); });
        // QTimer takes an int, so longer waits are cut to its maximum: 3000000000 ms becomes
        // 2147483647, about 24.8 days.
        _timer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    }
    ~QtTimerHandle() override { cancel(); }
    void cancel() override
    {
        if (_timer) {
            _timer->stop();
            // Not deleted directly, because cancel() may run inside this timer's own callback,
            // whose function object must survive until it returns. Clearing the pointer makes a
            // second cancel harmless.
            _timer->deleteLater();
            _timer = nullptr;
        }
    }
    bool isActive() const override { return _timer && _timer->isActive(); }

private:
    QPointer<QTimer> _timer; // owned; deleted on cancel
};

class SystemClock : public Clock {
public:
    SystemClock() { _elapsed.start(); }
    qint64 nowMs() const override { return _elapsed.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<TimerHandle> schedule(qint64 ms, std::function<void()> fn) override
    {
        return std::make_unique<QtTimerHandle>(ms, false, std::move(fn));
    }
    std::unique_ptr<TimerHandle> every(qint64 ms, std::function<void()> fn) override
    {
        return std::make_unique<QtTimerHandle>(ms, true, std::move(fn));
    }

private:
    QElapsedTimer _elapsed;
};

// Trivially destructible on purpose (DEVELOPING.md, "Coroutines and asynchrony"): the timer handle lives in the coroutine
// frame.
struct SleepAwaiter {
    Clock* clock;
    qint64 ms;
    std::unique_ptr<TimerHandle>* handle;

    // Suspends even for 0 ms, so a sleep does not complete on the spot.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        *handle = clock->schedule(ms, [h] { h.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(qint64 ms)
{
    // Lives in the coroutine frame: if the frame is destroyed during the wait, the timer is
    // cancelled and cannot resume a dead coroutine.
    std::unique_ptr<TimerHandle> handle;
    co_await SleepAwaiter{this, ms, &handle};
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

// Shared by the clock's map and the Handle, so it stays valid whichever lets go first.
struct ManualClock::Timer {
    qint64 period = 0; // 0: single shot
    std::function<void()> fn;
    bool cancelled = false;
    bool fired = false;
};

class ManualClock::Handle : public TimerHandle {
public:
    Handle(ManualClock* clock, std::shared_ptr<Timer> timer)
        : _clock(clock), _clockAlive(clock->_lifetime.watch()), _timer(std::move(timer))
    {
    }
    ~Handle() override { cancel(); }
    void cancel() override
    {
        if (_timer->cancelled) {
            return;
        }
        _timer->cancelled = true;
        // A handle may outlive its clock; then there is no map left to remove the timer from.
        if (_clockAlive) {
            auto& timers = _clock->_timers;
            for (auto it = timers.begin(); it != timers.end(); ++it) {
                // Matched by identity, since a repeating timer gets a new key at each firing.
                if (it->second == _timer) {
                    timers.erase(it);
                    break;
                }
            }
        }
    }
    bool isActive() const override { return !_timer->cancelled && !(_timer->fired && _timer->period == 0); }

private:
    ManualClock* _clock;
    LifetimeWatch _clockAlive;
    std::shared_ptr<Timer> _timer;
};

ManualClock::ManualClock(qint64 startMs, QDateTime wallStart)
    : _startMs(startMs), _nowMs(startMs), _wallStart(std::move(wallStart))
{
}

std::unique_ptr<TimerHandle> ManualClock::schedule(qint64 ms, std::function<void()> fn)
{
    auto timer = std::make_shared<Timer>(Timer{0, std::move(fn)});
    // Negative delays count as 0. The sequence number makes timers with the same due time fire in
    // the order they were added.
    _timers.emplace(std::pair{_nowMs + std::max<qint64>(ms, 0), _nextSeq++}, timer);
    return std::make_unique<Handle>(this, timer);
}

std::unique_ptr<TimerHandle> ManualClock::every(qint64 ms, std::function<void()> fn)
{
    // At least 1, because a period of 0 marks a single shot.
    auto timer = std::make_shared<Timer>(Timer{std::max<qint64>(ms, 1), std::move(fn)});
    _timers.emplace(std::pair{_nowMs + timer->period, _nextSeq++}, timer);
    return std::make_unique<Handle>(this, timer);
}

bool ManualClock::hasTimerDueAt(qint64 dueMs) const
{
    // Sequence 0 gives the lowest key for that time, so the search lands on the first timer due at
    // or after dueMs.
    const auto it = _timers.lower_bound({dueMs, 0});
    return it != _timers.end() && it->first.first == dueMs;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = _nowMs + ms;
    // The first entry is looked up afresh each round, as callbacks may add or cancel timers. From
    // 0, advance(250) fires a 100 ms repeat at 100 and 200, leaves it due at 300 and ends at 250.
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        auto it = _timers.begin();
        const qint64 due = it->first.first;
        std::shared_ptr<Timer> timer = it->second;
        _timers.erase(it);
        _nowMs = std::max(_nowMs, due);
        // Put back before the callback runs, so that a cancel from inside it finds the entry.
        // Counting from due keeps the rhythm free of drift.
        if (timer->period > 0) {
            _timers.emplace(std::pair{due + timer->period, _nextSeq++}, timer);
        }
        timer->fired = true;
        auto fn = timer->fn; // the callback may cancel or destroy its own handle
        fn();
    }
    // A callback may itself have advanced the clock beyond target; time must not go back.
    _nowMs = std::max(_nowMs, target);
}

} // namespace korvel
