/*
 * Stands in for the process launcher and the lease it hands out. A start logs itself, may wait for
 * release() or fail, then builds the lease and connects the core through the bridge. Stopping the
 * lease takes the next scripted result and may drop that connection again.
 */
#include "fake_launcher.h"

#include "base/errors.h"

namespace korvel::core::testing {

QCoro::Task<CoreProcessStopResult> FakeLease::stop()
{
    _launcher._log << QStringLiteral("stop %1").arg(_pid);
    const std::optional<CoreProcessStopResult> result =
        _launcher.stopScript.isEmpty() ? CoreProcessStopResult{true, true} : _launcher.stopScript.takeFirst();
    if (!result) {
        throw StateError("stop refused");
    }
    if (result->exitConfirmed && _launcher.disconnectOnStop) {
        _launcher._bridge.disconnectCore();
    }
    co_return *result;
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FakeLauncher::start(QString address, QString sessionId)
{
    ++launches;
    sessionIds << sessionId;
    _log << QStringLiteral("launch %1").arg(nextPid);
    if (hold) {
        Completer<> released;
        _held.append(released);
        co_await released.future();
    }
    if (failWith) {
        throw StateError(*failWith);
    }
    // Taken after the wait and the failure check, so a failed start uses up no pid and the next
    // launch logs the same number.
    const qint64 pid = nextPid++;
    auto lease = std::make_shared<FakeLease>(*this, wrongSession ? QString(32, QLatin1Char('0')) : sessionId, pid);
    if (connectOnLaunch) {
        _bridge.connectCore(connectWithoutPid ? std::nullopt : std::optional<quint32>(pid));
    }
    co_return lease;
}

DesktopCoreLifecycle::LauncherResolver FakeLauncher::resolver()
{
    return [this]() -> QCoro::Task<std::shared_ptr<CoreProcessLauncher>> {
        // The empty deleter leaves ownership with the test, so the launcher must outlive the
        // pointers handed out here.
        co_return std::shared_ptr<CoreProcessLauncher>(this, [](CoreProcessLauncher*) {});
    };
}

void FakeLauncher::release()
{
    hold = false;
    for (const Completer<>& held : std::exchange(_held, {})) {
        held.complete();
    }
}

} // namespace korvel::core::testing
