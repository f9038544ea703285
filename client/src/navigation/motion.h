#pragma once

// The motion of routes and overlays: easing curves and a transition whose frames come from an injected clock, so
// tests move it by advancing a ManualClock instead of waiting.

#include "async/clock.h"

#include <functional>
#include <memory>

namespace korvel::navigation {

// A cubic Bézier easing curve from (0,0) to (1,1) through the two control points.
class Cubic {
public:
    constexpr Cubic(double x1, double y1, double x2, double y2) : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {}
    double transform(double t) const;

private:
    double _x1, _y1, _x2, _y2;
};

namespace curves {
inline constexpr Cubic linear{0.0, 0.0, 1.0, 1.0};
inline constexpr Cubic ease{0.25, 0.1, 0.25, 1.0};
inline constexpr Cubic easeOut{0.0, 0.0, 0.58, 1.0};
inline constexpr Cubic easeOutBack{0.175, 0.885, 0.32, 1.275};
inline constexpr Cubic fastOutSlowIn{0.4, 0.0, 0.2, 1.0};
inline constexpr Cubic standardDecelerate{0.0, 0.0, 0.0, 1.0};
inline constexpr Cubic decelerate{0.0, 0.0, 0.2, 1.0};
} // namespace curves

// Runs a value from where it stands towards 0 or 1 over a duration (the full duration for a full run), one frame
// per kFrameMs of the clock. onValue sees every frame's value; onDone runs once the target is reached.
class Transition {
public:
    static constexpr qint64 kFrameMs = 16;

    Transition(Clock& clock, std::function<void(double)> onValue);
    ~Transition();

    double value() const { return _value; }
    bool isRunning() const { return _timer != nullptr; }
    // Moves to target; a zero duration jumps there at once.
    void animateTo(double target, qint64 durationMs, std::function<void()> onDone = {});
    void stop();

private:
    void tick();

    Clock& _clock;
    std::function<void(double)> _onValue;
    std::function<void()> _onDone;
    std::unique_ptr<TimerHandle> _timer;
    double _value = 0.0;
    double _from = 0.0;
    double _target = 0.0;
    qint64 _startMs = 0;
    qint64 _durationMs = 0;
};

} // namespace korvel::navigation
