#include "platform/instance_channel.h"

#include <QDeadlineTimer>

#include <utility>

#ifdef Q_OS_WIN
#include "platform/win32/win32_instance.h"
#else
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#endif

namespace korvel::platform {
namespace {

// How long a later launch waits for the first instance to take its message.
constexpr int kNotifyWaitMs = 10'000;

#ifdef Q_OS_WIN

class PipeInstanceChannel : public InstanceChannel {
public:
    explicit PipeInstanceChannel(const QString& name) : _name(name.toStdWString()) {}
    ~PipeInstanceChannel() override { _server.stop(); }

    bool serve() override
    {
        if (!_server.open(_name)) {
            return false;
        }
        // The pipe's thread hands every message to this object's thread.
        _server.serve([this](std::string message) {
            QMetaObject::invokeMethod(
                this, [this, bytes = QByteArray::fromStdString(message)] { emit messageReceived(bytes); },
                Qt::QueuedConnection);
        });
        return true;
    }

    bool notify(const QByteArray& message) override
    {
        return win32::sendToPipe(_name, message.toStdString(), kNotifyWaitMs);
    }

private:
    const std::wstring _name;
    win32::PipeServer _server;
};

#else

class SocketInstanceChannel : public InstanceChannel {
public:
    explicit SocketInstanceChannel(const QString& name) : _name(name) {}

    bool serve() override
    {
        if (_server) {
            return true;
        }
        // A socket somebody answers on belongs to a running instance; one nobody answers on is left from a crash.
        QLocalSocket probe;
        probe.connectToServer(_name, QIODevice::WriteOnly);
        if (probe.waitForConnected(1000)) {
            return false;
        }
        QLocalServer::removeServer(_name);
        auto server = std::make_unique<QLocalServer>(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        // Many launches at once queue here instead of being turned away.
        server->setListenBacklogSize(256);
        if (!server->listen(_name)) {
            return false;
        }
        connect(server.get(), &QLocalServer::newConnection, this, &SocketInstanceChannel::takeConnections);
        _server = std::move(server);
        return true;
    }

    bool notify(const QByteArray& message) override
    {
        const QDeadlineTimer deadline(kNotifyWaitMs);
        QLocalSocket socket;
        socket.connectToServer(_name, QIODevice::WriteOnly);
        if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
        socket.write(message);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
                return false;
            }
        }
        socket.disconnectFromServer();
        return true;
    }

private:
    void takeConnections()
    {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            socket->setParent(this);
            // One message per connection: everything up to the client's end, cut at the limit.
            struct Pending {
                QByteArray message;
                bool done = false;
            };
            const auto pending = std::make_shared<Pending>();
            const auto read = [socket, pending] {
                const QByteArray bytes = socket->readAll();
                pending->message.append(bytes.left(kInstanceMessageLimit - pending->message.size()));
            };
            const auto finish = [this, socket, pending, read] {
                if (std::exchange(pending->done, true)) {
                    return;
                }
                read();
                socket->deleteLater();
                const qsizetype zero = pending->message.indexOf('\0');
                emit messageReceived(zero < 0 ? pending->message : pending->message.left(zero));
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            connect(socket, &QLocalSocket::disconnected, this, finish);
            if (socket->state() != QLocalSocket::ConnectedState) {
                finish();
            }
        }
    }

    const QString _name;
    std::unique_ptr<QLocalServer> _server;
};

#endif

} // namespace

std::unique_ptr<InstanceChannel> platformInstanceChannel(const QString& name)
{
#ifdef Q_OS_WIN
    return std::make_unique<PipeInstanceChannel>(name);
#else
    // In the user's runtime folder, so that users of one machine do not meet on a shared name.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return std::make_unique<SocketInstanceChannel>(folder.isEmpty() ? name : QDir(folder).filePath(name));
#endif
}

} // namespace korvel::platform
