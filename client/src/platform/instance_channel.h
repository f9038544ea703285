#pragma once

// The activation channel between the first instance and later launches: the first serves it, a later launch
// writes one message (the UTF-8 JSON array of its arguments) and ends. On Windows the pipe \\.\pipe\<name>; here a
// Unix socket of that name in the user's runtime folder, open to the current user only.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace korvel::platform {

// One message is at most this long; longer ones are cut.
inline constexpr qsizetype kInstanceMessageLimit = 16384;

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // Serves the channel; false when another process serves it already.
    virtual bool serve() = 0;
    // Sends one message to whoever serves the channel, waiting while it is busy with other launches; false when
    // nobody could be reached.
    virtual bool notify(const QByteArray& message) = 0;

signals:
    // A message received while serving, cut at its first zero byte; delivered on this object's thread.
    void messageReceived(QByteArray message);
};

// The platform's channel of the name.
std::unique_ptr<InstanceChannel> platformInstanceChannel(const QString& name);

} // namespace korvel::platform
