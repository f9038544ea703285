/*
 * Keeps a single timer for whichever phase an HTTP exchange is in. Events move the phase forward
 * only, and each move or piece of progress replaces the timer. After an expiry or stop() the phase
 * is done, and later events do nothing until start() is called again.
 */
#include "panel/phase_timer.h"

namespace korvel::panel {

PhaseTimer::PhaseTimer(Clock& clock, Limits limits, std::function<void(HttpFailureKind)> onExpired)
    : _clock(clock), _limits(limits), _onExpired(std::move(onExpired))
{
}

void PhaseTimer::start()
{
    _phase = Phase::connecting;
    arm(_limits.connectMs, HttpFailureKind::connectionTimeout);
}

void PhaseTimer::connected()
{
    if (_phase == Phase::connecting) {
        _phase = Phase::sending;
        arm(_limits.sendMs, HttpFailureKind::sendTimeout);
    }
}

void PhaseTimer::sendProgress()
{
    if (_phase == Phase::sending) {
        arm(_limits.sendMs, HttpFailureKind::sendTimeout);
    }
}

void PhaseTimer::sent()
{
    if (_phase == Phase::connecting || _phase == Phase::sending) {
        _phase = Phase::receiving;
        arm(_limits.receiveMs, HttpFailureKind::receiveTimeout);
    }
}

void PhaseTimer::received()
{
    sent();
    if (_phase == Phase::receiving) {
        arm(_limits.receiveMs, HttpFailureKind::receiveTimeout);
    }
}

void PhaseTimer::stop()
{
    _phase = Phase::done;
    _timer.reset();
}

void PhaseTimer::arm(qint64 ms, HttpFailureKind kind)
{
    _timer.reset();
    // The phase advances even without a limit: with sendMs 0, connected() drops the connect timer
    // and none runs until sent().
    if (ms <= 0) {
        return;
    }
    _timer = _clock.schedule(ms, [this, kind] {
        // Set before the callback, so events it sets off find the phase done and arm nothing.
        _phase = Phase::done;
        _onExpired(kind);
    });
}

} // namespace korvel::panel
