#pragma once

// Only one client runs per user. The gate runs first in main(): a later launch hands its arguments to the running
// instance over the activation channel and ends; the lock file stands behind the channel.
//
// The shell builds it before anything else and keeps it for the process's life:
//   SingleInstanceGate gate(platformInstanceChannel(QStringLiteral("Korvel")), paths.lockFilePath());
//   switch (gate.ensure(arguments)) {
//   case InstanceRole::second: return 0;
//   case InstanceRole::failed: show gate.failureText(); return 1;
//   case InstanceRole::first: connect secondInstance to Window::enqueueOsSecondInstance, then start up.
//   }
// and the final exit step calls gate.lock().releaseSync().

#include "base/enumeration.h"
#include "platform/instance_channel.h"
#include "platform/single_instance_lock.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvel::platform {

KORVEL_ENUM(InstanceRole, first, second, failed)

class SingleInstanceGate : public QObject {
    Q_OBJECT
public:
    SingleInstanceGate(std::unique_ptr<InstanceChannel> channel, QString lockPath, QObject* parent = nullptr);

    // first: this process runs, serving the channel and holding the lock. second: another instance runs and was
    // given the arguments (when it could be reached); end with exit code 0. failed: the lock file cannot be opened;
    // show failureText() and end with a non-zero exit code.
    InstanceRole ensure(const QStringList& arguments);
    QString failureText() const;

    SingleInstanceLock& lock() { return _lock; }

    // The message a launch sends: the compact JSON array of its arguments.
    static QByteArray encodeArguments(const QStringList& arguments);
    // A received message's arguments, each element as text; none when it is no JSON array.
    static std::optional<QStringList> decodeArguments(const QByteArray& message);

signals:
    // A later launch's arguments, on this object's thread.
    void secondInstance(QStringList arguments);

private:
    const std::unique_ptr<InstanceChannel> _channel;
    SingleInstanceLock _lock;
};

} // namespace korvel::platform
