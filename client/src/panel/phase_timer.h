#pragma once

// The three time limits of one HTTP exchange. Connecting runs from the start until the connection stands;
// sending until the request is written, restarted by every piece written; receiving from then on, restarted by
// every piece of the reply. A limit of 0 is no limit. When a limit passes, onExpired gets the failure kind of its
// phase, once.

#include "async/clock.h"
#include "panel/http_types.h"

#include <functional>
#include <memory>

namespace korvel::panel {

class PhaseTimer {
public:
    struct Limits {
        qint64 connectMs = 0;
        qint64 sendMs = 0;
        qint64 receiveMs = 0;
    };

    PhaseTimer(Clock& clock, Limits limits, std::function<void(HttpFailureKind)> onExpired);

    void start();
    void connected();
    void sendProgress();
    void sent();
    void received();
    void stop();

private:
    enum class Phase { idle, connecting, sending, receiving, done };

    void arm(qint64 ms, HttpFailureKind kind);

    Clock& _clock;
    Limits _limits;
    std::function<void(HttpFailureKind)> _onExpired;
    Phase _phase = Phase::idle;
    std::unique_ptr<TimerHandle> _timer;
};

} // namespace korvel::panel
