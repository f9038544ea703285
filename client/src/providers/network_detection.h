#pragma once

// The public-address check of the dashboard's network card. startCheck() debounces the check (300 ms); a check
// skips itself while the core is not connected, and when the run is still off and an address is already known.
// Each check opens a session and cancels the previous one, so a late answer of a superseded check is dropped;
// an empty answer shows the time-out only after 2 s, and only if no address came meanwhile.

#include "async/clock.h"
#include "async/lifetime.h"
#include "panel/http_types.h"
#include "models/app_state.h"
#include "state/notifier.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvel::providers {

class NetworkDetection : public state::Notifier<NetworkDetectionState> {
public:
    static constexpr qint64 kDebounceMs = 300;
    static constexpr qint64 kTimeoutDisplayMs = 2000;

    ~NetworkDetection() override;

    // Loading, no address.
    NetworkDetectionState build(state::Ref& ref) override;
    void startCheck();

private:
    static QCoro::Task<> checkIp(NetworkDetection* self, LifetimeWatch alive);
    qint64 resetCheckSession(std::shared_ptr<panel::CancelToken> token);
    void delayTimeoutDisplay(qint64 session);

    Clock* _clock = nullptr;
    qint64 _session = 0;
    std::shared_ptr<panel::CancelToken> _token;
    std::unique_ptr<TimerHandle> _timeout;
    // Whether the last check ran while the run was on; none before the first.
    std::optional<bool> _lastRunning;
    // Ends with the notifier: debounced calls and answers arriving later find it gone.
    Lifetime _lifetime;
};

} // namespace korvel::providers
