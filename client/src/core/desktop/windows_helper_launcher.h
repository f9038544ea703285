#pragma once

// Starting the core through the helper service, and choosing per start between the helper and a direct start:
// when the helper is ready, the helper is tried first and a direct start follows when it could not verify or
// launch the core; otherwise the core is started directly.

#include "async/completion.h"
#include "core/desktop/core_process_lease.h"
#include "core/desktop/windows_helper_client.h"

#include <functional>
#include <optional>

namespace korvel::core {

// A core the helper started; stopping it asks the helper to stop that session.
class HelperCoreLease : public CoreProcessLease {
public:
    HelperCoreLease(QString sessionId, qint64 pid, WindowsHelperClient& client);

    QString sessionId() const override { return _sessionId; }
    qint64 pid() const override { return _pid; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::windowsHelper; }
    // The helper's answer confirms the exit. A failed or refused stop is not remembered, so it can be tried
    // again.
    QCoro::Task<CoreProcessStopResult> stop() override;

private:
    QCoro::Task<CoreProcessStopResult> runStop();

    const QString _sessionId;
    const qint64 _pid;
    WindowsHelperClient& _client;
    std::optional<Future<CoreProcessStopResult>> _stop;
};

class WindowsHelperLauncher : public CoreProcessLauncher {
public:
    explicit WindowsHelperLauncher(WindowsHelperClient& client) : _client(client) {}

    // On any failure the helper is first asked to stop that session, then the failure passes on.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

private:
    WindowsHelperClient& _client;
};

// The helper first; a direct start when the helper fails with coreVerificationFailed or processLaunchFailed.
class FallbackCoreLauncher : public CoreProcessLauncher {
public:
    FallbackCoreLauncher(std::shared_ptr<CoreProcessLauncher> helper, std::shared_ptr<CoreProcessLauncher> direct)
        : _helper(std::move(helper)), _direct(std::move(direct))
    {
    }

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

private:
    std::shared_ptr<CoreProcessLauncher> _helper;
    std::shared_ptr<CoreProcessLauncher> _direct;
};

class WindowsHelperLauncherResolver {
public:
    using Readiness = std::function<QCoro::Task<WindowsHelperReadiness>()>;

    WindowsHelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct,
                                  std::shared_ptr<CoreProcessLauncher> helper, Readiness readiness);

    // The launcher for one start: helper then direct when the helper is ready, else direct.
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve();

private:
    std::shared_ptr<CoreProcessLauncher> _direct;
    std::shared_ptr<CoreProcessLauncher> _fallback;
    Readiness _readiness;
};

} // namespace korvel::core
