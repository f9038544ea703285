/*
 * Holds the lock through one open file: a FileLock object on Windows, a descriptor elsewhere. The
 * member for it doubles as the held state, so acquire, releaseSync and held must keep it in step.
 */
#include "platform/single_instance_lock.h"

#include <QDir>
#include <QFile>

#include <memory>

#ifdef Q_OS_WIN
#include "platform/win32/win32_instance.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace korvel::platform {

SingleInstanceLock::SingleInstanceLock(QString path) : _path(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() { releaseSync(); }

#ifdef Q_OS_WIN

LockOutcome SingleInstanceLock::acquire()
{
    if (_file) {
        return LockOutcome::held;
    }
    auto lock = std::make_unique<win32::FileLock>();
    const win32::LockResult result = lock->acquire(QDir::toNativeSeparators(_path).toStdWString());
    if (result == win32::LockResult::held) {
        // Ownership moves into the untyped member; releaseSync has to cast it back to the same
        // type so that the destructor runs.
        _file = lock.release();
        return LockOutcome::held;
    }
    return result == win32::LockResult::heldElsewhere ? LockOutcome::heldElsewhere : LockOutcome::cannotOpen;
}

void SingleInstanceLock::releaseSync()
{
    delete static_cast<win32::FileLock*>(_file);
    _file = nullptr;
}

bool SingleInstanceLock::held() const { return _file != nullptr; }

#else

LockOutcome SingleInstanceLock::acquire()
{
    if (_fd >= 0) {
        return LockOutcome::held;
    }
    // Close-on-exec matters: a started program that inherited the descriptor would keep the flock
    // alive after this process closed its own.
    const int fd = ::open(QFile::encodeName(_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return LockOutcome::cannotOpen;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno; EWOULDBLOCK alone means another holder.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? LockOutcome::heldElsewhere : LockOutcome::cannotOpen;
    }
    _fd = fd;
    return LockOutcome::held;
}

void SingleInstanceLock::releaseSync()
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

bool SingleInstanceLock::held() const { return _fd >= 0; }

#endif

} // namespace korvel::platform
