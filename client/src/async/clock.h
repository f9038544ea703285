#pragma once

// Time as every component that waits, polls or times out sees it. Production code uses Clock::system(); tests
// hand a ManualClock to the component and call advance(), so nothing sleeps for real durations.
//
// Timers fire on the thread that owns the event loop of the caller (the GUI thread). A TimerHandle cancels its
// timer when cancelled or destroyed, so a component that owns its handles never gets a late callback.

#include "async/lifetime.h"

#include <QDateTime>
#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace korvel {

class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds; only differences mean something.
    virtual qint64 nowMs() const = 0;
    // Wall-clock time, for time stamps and ages.
    virtual QDateTime now() const = 0;
    // Calls fn once after ms (0: on the next turn of the event loop).
    virtual std::unique_ptr<TimerHandle> schedule(qint64 ms, std::function<void()> fn) = 0;
    // Calls fn every ms until the handle is cancelled or destroyed.
    virtual std::unique_ptr<TimerHandle> every(qint64 ms, std::function<void()> fn) = 0;

    // Resumes the awaiting coroutine after ms.
    QCoro::Task<> sleep(qint64 ms);

    static Clock& system();
};

// A clock that moves only when told. advance() fires every timer that falls due, in time order, each at its own
// moment (nowMs() reads the timer's due time inside its callback).
class ManualClock : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0, QDateTime wallStart = QDateTime::fromMSecsSinceEpoch(1704067200000));

    qint64 nowMs() const override { return _nowMs; }
    QDateTime now() const override { return _wallStart.addMSecs(_nowMs - _startMs); }
    std::unique_ptr<TimerHandle> schedule(qint64 ms, std::function<void()> fn) override;
    std::unique_ptr<TimerHandle> every(qint64 ms, std::function<void()> fn) override;

    void advance(qint64 ms);
    // Timers not yet fired or cancelled.
    int pendingTimers() const { return static_cast<int>(_timers.size()); }
    // Whether a pending timer falls due at exactly dueMs: tests use it to see that code on another event turn
    // has armed the limit they are about to run out.
    bool hasTimerDueAt(qint64 dueMs) const;

private:
    struct Timer;
    class Handle;

    qint64 _startMs;
    qint64 _nowMs;
    QDateTime _wallStart;
    quint64 _nextSeq = 0;
    std::multimap<std::pair<qint64, quint64>, std::shared_ptr<Timer>> _timers;
    Lifetime _lifetime;
};

} // namespace korvel
