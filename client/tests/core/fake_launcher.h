#pragma once

// A launcher for lifecycle tests: each start "launches" a core that connects through the in-memory bridge,
// and each lease stops it as the test scripts. Everything it does is written to a shared event log.

#include "async/completion.h"
#include "core/desktop/core_process_lease.h"
#include "core/desktop/desktop_core_lifecycle.h"
#include "fake_ipc_bridge.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

namespace korvel::core::testing {

class FakeLauncher;

class FakeLease : public CoreProcessLease {
public:
    FakeLease(FakeLauncher& launcher, QString sessionId, qint64 pid)
        : _launcher(launcher), _sessionId(sessionId), _pid(pid)
    {
    }

    QString sessionId() const override { return _sessionId; }
    qint64 pid() const override { return _pid; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    QCoro::Task<CoreProcessStopResult> stop() override;

private:
    FakeLauncher& _launcher;
    QString _sessionId;
    qint64 _pid;
};

class FakeLauncher : public CoreProcessLauncher {
public:
    FakeLauncher(FakeIpcBridge& bridge, QStringList& log) : _bridge(bridge), _log(log) {}

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

    // The resolver a lifecycle takes: always this launcher.
    DesktopCoreLifecycle::LauncherResolver resolver();

    // What the next starts do.
    qint64 nextPid = 100;
    bool connectOnLaunch = true;
    // Connected without a process id.
    bool connectWithoutPid = false;
    // The lease carries another session id.
    bool wrongSession = false;
    // Fails the start with this text.
    std::optional<QString> failWith;
    // While set, a start waits until release().
    bool hold = false;
    void release();

    // What lease stops give, in turn; a confirmed stop when the script is empty. A stop that throws: nullopt.
    QList<std::optional<CoreProcessStopResult>> stopScript;
    // A confirmed stop drops the core's connection.
    bool disconnectOnStop = true;

    QStringList sessionIds;
    int launches = 0;

private:
    friend class FakeLease;

    FakeIpcBridge& _bridge;
    QStringList& _log;
    QList<Completer<>> _held;
};

} // namespace korvel::core::testing
