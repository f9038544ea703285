/*
 * Debounces requests for an address check and runs the one that remains as a coroutine that
 * publishes its progress through the notifier's state. resetCheckSession() ties the parts
 * together: it drops the time-out timer, cancels the token before it and hands out a new number,
 * which the check compares after its wait and the timer when it fires.
 */
#include "providers/network_detection.h"

#include "util/common_print.h"
#include "util/detached.h"
#include "providers/runtime_providers.h"
#include "providers/services.h"

namespace korvel::providers {

NetworkDetection::~NetworkDetection() { resetCheckSession(nullptr); }

NetworkDetectionState NetworkDetection::build(state::Ref& ref)
{
    _clock = ref.read(clockProvider);
    return NetworkDetectionState{true, std::nullopt};
}

void NetworkDetection::startCheck()
{
    const LifetimeWatch alive = _lifetime.watch();
    container()
        .read(debouncerProvider)
        ->call(
            FunctionTag::checkIp,
            [this, alive] {
                if (alive) {
                    detached(checkIp(this, alive), alive, "NetworkDetection");
                }
            },
            kDebounceMs);
}

QCoro::Task<> NetworkDetection::checkIp(NetworkDetection* self, LifetimeWatch alive)
{
    state::Container& container = self->container();
    if (!container.read(initProvider)) {
        co_return;
    }
    const bool running = container.read(runTimeProvider).has_value();
    // An empty _lastRunning does not equal false, so the first check is not skipped here.
    if (!running && self->_lastRunning == false && self->state().ipInfo) {
        co_return;
    }
    auto token = std::make_shared<panel::CancelToken>();
    const qint64 session = self->resetCheckSession(token);
    CommonPrint::log(QStringLiteral("checkIp start"));
    self->setState(NetworkDetectionState{true, std::nullopt});
    self->_lastRunning = running;

    const IpCheck check = container.read(ipCheckProvider);
    QCoro::Task<Result<IpInfo>> lookup = check(token);
    const Result<IpInfo> result = co_await lookup;
    CommonPrint::log(QStringLiteral("checkIp res: ") + toString(result));

    // alive comes first: once the notifier is gone, self must not be touched.
    if (!alive || session != self->_session || token != self->_token) {
        co_return;
    }
    if (!result.data) {
        // Loading stays on until the timer fires; a new check before then resets it.
        self->delayTimeoutDisplay(session);
    } else {
        self->setState(NetworkDetectionState{false, result.data});
    }
}

qint64 NetworkDetection::resetCheckSession(std::shared_ptr<panel::CancelToken> token)
{
    _timeout.reset();
    ++_session;
    // The new token is in place before the old one is cancelled, so anything cancel() triggers at
    // once finds the new session.
    std::shared_ptr<panel::CancelToken> previous = std::exchange(_token, std::move(token));
    if (previous) {
        previous->cancel();
    }
    return _session;
}

void NetworkDetection::delayTimeoutDisplay(qint64 session)
{
    _timeout = _clock->schedule(kTimeoutDisplayMs, [this, session] {
        if (session == _session && !state().ipInfo) {
            setState(NetworkDetectionState{false, std::nullopt});
        }
    });
}

} // namespace korvel::providers
