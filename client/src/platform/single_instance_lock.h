#pragma once

// The exclusive lock on Korvel.lock that marks the running instance. The system ends it with the process, so a
// crashed instance leaves no stale lock behind. LockFileEx on Windows, flock elsewhere.

#include "base/enumeration.h"

#include <QString>

namespace korvel::platform {

KORVEL_ENUM(LockOutcome, held, heldElsewhere, cannotOpen)

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(QString path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Opens the file (created when missing) and locks it without waiting. Held already: held, without opening it
    // again.
    LockOutcome acquire();
    // Closes the file at once, which ends the lock; afterwards nothing is held. Errors are ignored.
    void releaseSync();
    bool held() const;
    const QString& path() const { return _path; }

private:
    const QString _path;
#ifdef Q_OS_WIN
    void* _file = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace korvel::platform
