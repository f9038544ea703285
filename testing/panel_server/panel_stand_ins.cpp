/*
 * Plays the configuration service and the fallback proxy from fields that a test fills in
 * beforehand. Each coroutine records its call first, then waits if told to, and finally gives the
 * scripted answer, so a test can observe a call that is still pending.
 */
#include "panel_server/panel_stand_ins.h"

#include <algorithm>

namespace korvel::standin {

QCoro::Task<> StandInConfigService::ensureOssConfigLoaded()
{
    calls << QStringLiteral("ensure");
    // The local copy stays valid through the wait even if the test clears or replaces loadGate
    // meanwhile.
    if (const std::optional<Completer<>> gate = loadGate) {
        co_await gate->wait(_clock);
    }
}

QCoro::Task<> StandInConfigService::resetApiUrl()
{
    calls << QStringLiteral("reset");
    if (_api) {
        _api->changeApiBase(std::nullopt);
    }
    co_return;
}

QCoro::Task<bool> StandInConfigService::checkAvailability(bool forceRefresh)
{
    calls << QStringLiteral("check(%1)").arg(forceRefresh ? QStringLiteral("true") : QStringLiteral("false"));
    if (checkDelayMs > 0) {
        co_await _clock.sleep(checkDelayMs);
    }
    // Read after the delay, so a test can still change the outcome while a check is pending.
    if (!availableBase) {
        co_return false;
    }
    if (_api) {
        _api->changeApiBase(availableBase);
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> StandInConfigService::findNextAvailableHost(const QString& failingBase)
{
    calls << QStringLiteral("next(%1)").arg(failingBase);
    // An empty entry counts as an answer and is used up: with {none, B} the first call finds
    // nothing and the second gets B.
    const std::optional<QString> next = nextHosts.isEmpty() ? std::nullopt : nextHosts.takeFirst();
    if (next && _api) {
        _api->changeApiBase(next);
    }
    co_return next;
}

QCoro::Task<bool> StandInFallbackProxy::enableFromRemoteConfig(std::optional<QString> probeUrl,
                                                               std::optional<RemoteConfig>)
{
    probes << probeUrl;
    // Counted before the wait, so two overlapping calls raise the maximum to 2.
    maxEnablesRunning = std::max(maxEnablesRunning, ++enablesRunning);
    if (clock && enableDelayMs > 0) {
        co_await clock->sleep(enableDelayMs);
    }
    --enablesRunning;
    // A failed enable also switches off a proxy that an earlier one had switched on.
    enabled = enableSucceeds;
    co_return enabled;
}

void StandInFallbackProxy::disable()
{
    enabled = false;
    ++disables;
}

QString StandInFallbackProxy::findProxy(const QUrl&) const
{
    return enabled ? QStringLiteral("PROXY ") + proxyAddress : QStringLiteral("DIRECT");
}

} // namespace korvel::standin
