#pragma once

// How a started core is held: a lease knows the core's process id and who launched it, and stops it again. A
// launcher starts one core for a pipe address and a session id and hands back its lease.

#include "base/enumeration.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace korvel::core {

KORVEL_ENUM(CoreProcessOwner, direct, windowsHelper)

// exitConfirmed is what the lifecycle relies on: the process is known to be gone.
struct CoreProcessStopResult {
    bool stopped = false;
    bool exitConfirmed = false;
    bool operator==(const CoreProcessStopResult&) const = default;
};

class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;

    virtual QString sessionId() const = 0;
    virtual qint64 pid() const = 0;
    virtual CoreProcessOwner owner() const = 0;
    // May be called any number of times; callers while a stop runs share it.
    virtual QCoro::Task<CoreProcessStopResult> stop() = 0;
};

class CoreProcessLauncher {
public:
    virtual ~CoreProcessLauncher() = default;

    // Starts a core that connects to the pipe at address; sessionId is the lifecycle's id of this start.
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) = 0;
};

} // namespace korvel::core
