#pragma once

// Starts the core as a child process of the client: the core executable with the pipe address as its only
// argument, the client's working directory and environment, no shell. Its output is logged as it comes.

#include "async/clock.h"
#include "async/completion.h"
#include "core/desktop/core_process_lease.h"

#include <QObject>
#include <memory>
#include <optional>

class QProcess;

namespace korvel::core {

inline constexpr qint64 kDirectCoreExitWaitMs = 10'000;

class DirectCoreLease : public QObject, public CoreProcessLease {
    Q_OBJECT
public:
    DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process, Clock& clock);
    ~DirectCoreLease() override;

    QString sessionId() const override { return _sessionId; }
    qint64 pid() const override { return _pid; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    // Kills the process and waits up to 10 s for its exit. An exit not seen in time is not remembered, so the
    // next call kills and waits again.
    QCoro::Task<CoreProcessStopResult> stop() override;

private:
    QCoro::Task<CoreProcessStopResult> runStop();

    const QString _sessionId;
    std::unique_ptr<QProcess> _process;
    const qint64 _pid;
    Clock& _clock;
    std::optional<Future<CoreProcessStopResult>> _stop;
};

class DirectCoreLauncher : public CoreProcessLauncher {
public:
    explicit DirectCoreLauncher(QString corePath, Clock& clock = Clock::system());

    // Fails with the platform's error when the executable cannot be started.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

private:
    const QString _corePath;
    Clock& _clock;
};

} // namespace korvel::core
