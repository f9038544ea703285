#pragma once

// The bridge operations through which the client serves the core's pipe: start a pipe server and get its frames,
// write a message to the connected core, stop the server. VyreApi is the real bridge; tests hand the transport
// an in-memory one.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace korvel::plugins {

// Byte 0 of every frame; the payload follows.
enum class IpcFrameType : quint8 {
    Ready = 0,        // the server listens
    Connected = 1,    // the core connected; payload empty or its process id, u32 little-endian
    Disconnected = 2, // the core's connection dropped
    Data = 3,         // one message of the core
    Error = 4,        // UTF-8 text of a server error
};

QByteArray makeIpcFrame(IpcFrameType type, QByteArrayView payload = {});

// The frames of one pipe server, in order. A failure of the server arrives as error(text); finished() ends the
// stream when the server stops. Producers push, consumers connect; after finish() every push is dropped.
class IpcFrameStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isFinished() const { return _finished; }
    void pushFrame(const QByteArray& frame);
    void pushError(const QString& message);
    void finish();

signals:
    void frame(const QByteArray& frame);
    void error(const QString& message);
    void finished();

private:
    bool _finished = false;
};

class IpcBridge {
public:
    virtual ~IpcBridge() = default;

    // Starts the pipe server on the full pipe name, stopping any earlier one. The stream is owned by the bridge
    // and lives at least until it has finished.
    virtual IpcFrameStream* restartIpcServer(const QString& pipeName) = 0;
    // Writes one message to the connected core; fails with an Error carrying the reason.
    virtual QCoro::Task<> sendIpcMessage(QByteArray message) = 0;
    // Stops the pipe server; its frame stream then finishes.
    virtual QCoro::Task<> stopIpcServer() = 0;
};

} // namespace korvel::plugins
