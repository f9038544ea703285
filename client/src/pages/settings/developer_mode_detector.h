#pragma once

// The hidden gesture on the about view's version badge: a long press arms it, then six taps, each within 1.3 s of
// the one before and all within 4 s of the long press, run the enable action. Times come from the given clock.

#include "async/clock.h"

#include <functional>
#include <memory>

namespace korvel::settings {

class DeveloperModeDetector {
public:
    static constexpr qint64 kArmMs = 4000;
    static constexpr qint64 kTapGapMs = 1300;
    static constexpr int kTaps = 6;

    DeveloperModeDetector(Clock& clock, std::function<void()> onEnable);
    ~DeveloperModeDetector();

    void longPress();
    void tap();
    // Disarms and stops both timers (also when the badge goes).
    void reset();

    bool armed() const { return _armed; }
    int tapCount() const { return _taps; }

private:
    void expire();

    Clock& _clock;
    std::function<void()> _onEnable;
    bool _armed = false;
    int _taps = 0;
    std::unique_ptr<TimerHandle> _armTimer;
    std::unique_ptr<TimerHandle> _tapTimer;
};

} // namespace korvel::settings
