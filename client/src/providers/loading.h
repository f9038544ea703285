#pragma once

// One loading indicator (per LoadingTag): once started it stays on for at least one second, so a quick job does
// not make it flicker.

#include "async/clock.h"
#include "state/notifier.h"

#include <memory>
#include <optional>

namespace korvel::providers {

class Loading : public state::Notifier<bool> {
public:
    static constexpr qint64 kMinimumMs = 1000;

    bool build(state::Ref& ref) override;

    void start();
    // Off at once, or when the indicator has been on for kMinimumMs, unless started again meanwhile.
    void stop();

private:
    Clock* _clock = nullptr;
    std::optional<qint64> _startMs;
    // Cancelled when the notifier goes.
    std::unique_ptr<TimerHandle> _stopTimer;
};

} // namespace korvel::providers
