/*
 * Runs a small state machine on two timers: one spans the whole gesture, the other restarts with
 * each counted tap before the last. Either one running out disarms through expire, while a new
 * long press, the finishing tap and destruction go through reset.
 */
#include "pages/settings/developer_mode_detector.h"

namespace korvel::settings {

DeveloperModeDetector::DeveloperModeDetector(Clock& clock, std::function<void()> onEnable)
    : _clock(clock), _onEnable(std::move(onEnable))
{
}

DeveloperModeDetector::~DeveloperModeDetector() { reset(); }

void DeveloperModeDetector::reset()
{
    _armed = false;
    _taps = 0;
    if (_armTimer) {
        _armTimer->cancel();
        _armTimer.reset();
    }
    if (_tapTimer) {
        _tapTimer->cancel();
        _tapTimer.reset();
    }
}

void DeveloperModeDetector::expire()
{
    // Runs inside a timer's own callback: the handles are stopped, not destroyed.
    _armed = false;
    _taps = 0;
    if (_armTimer) {
        _armTimer->cancel();
    }
    if (_tapTimer) {
        _tapTimer->cancel();
    }
}

void DeveloperModeDetector::longPress()
{
    reset();
    _armed = true;
    _armTimer = _clock.schedule(kArmMs, [this] { expire(); });
}

void DeveloperModeDetector::tap()
{
    if (!_armed) {
        return;
    }
    ++_taps;
    if (_taps < kTaps) {
        // The earlier gap's deadline would otherwise still disarm a gesture that went on in time.
        if (_tapTimer) {
            _tapTimer->cancel();
        }
        _tapTimer = _clock.schedule(kTapGapMs, [this] { expire(); });
        return;
    }
    // During the action, armed() is still true and tapCount() is 6.
    if (_onEnable) {
        _onEnable();
    }
    reset();
}

} // namespace korvel::settings
