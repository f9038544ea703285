/*
 * Eases a time value along a curve, and moves a value linearly to a target on clock ticks.
 * animateTo() replaces a run in progress and starts from the value reached so far. The done
 * callback belongs to one run: stop() or a new run drops it uncalled.
 */
#include "navigation/motion.h"

#include <algorithm>
#include <cmath>

namespace korvel::navigation {

double Cubic::transform(double t) const
{
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    // The curve's ends are fixed at 0 and 1, so only the two control values enter.
    auto at = [](double a, double b, double m) {
        return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
    };
    // x(m) is monotonic for control x values in 0..1, so bisection finds m for t.
    double lo = 0.0;
    double hi = 1.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        const double x = at(_x1, _x2, mid);
        if (std::abs(x - t) < 1e-6) {
            return at(_y1, _y2, mid);
        }
        (x < t ? lo : hi) = mid;
    }
    return at(_y1, _y2, (lo + hi) / 2);
}

Transition::Transition(Clock& clock, std::function<void(double)> onValue) : _clock(clock), _onValue(std::move(onValue))
{
}

Transition::~Transition() = default;

void Transition::animateTo(double target, qint64 durationMs, std::function<void()> onDone)
{
    _timer.reset();
    _onDone = std::move(onDone);
    _from = _value;
    _target = target;
    _startMs = _clock.nowMs();
    // The given duration is for a full run of 0 to 1 and shrinks with the distance: going back
    // from 0.4 to 0 at 150 ms takes 60 ms.
    _durationMs = static_cast<qint64>(std::llround(durationMs * std::abs(target - _value)));
    // With no time to spend, the run ends here without a timer, and onDone is called before
    // animateTo() returns.
    if (_durationMs <= 0) {
        _value = target;
        _onValue(_value);
        if (auto done = std::exchange(_onDone, {})) {
            done();
        }
        return;
    }
    _timer = _clock.every(kFrameMs, [this] { tick(); });
}

void Transition::stop()
{
    _timer.reset();
    _onDone = {};
}

void Transition::tick()
{
    const double part = std::min(1.0, double(_clock.nowMs() - _startMs) / double(_durationMs));
    _value = _from + (_target - _from) * part;
    if (part >= 1.0) {
        // Set exactly, since the sum above can miss the target by a rounding error.
        _value = _target;
        _timer.reset();
    }
    // Both callbacks may delete this transition's owner, so nothing of this object is read after them.
    std::function<void()> done = _timer ? std::function<void()>{} : std::exchange(_onDone, {});
    _onValue(_value);
    if (done) {
        done();
    }
}

} // namespace korvel::navigation
