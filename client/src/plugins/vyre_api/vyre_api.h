#pragma once

// The native bridge that serves the core's pipe inside the client (the client's own vyre_api): one QLocalServer at
// a time on the pipe address, one connected core at a time, messages framed as pipe_wire.h says. Every call
// before initApp() fails with a StateError.
//
// Frames: Ready once the server listens; Connected with the peer's process id (SO_PEERCRED on Linux,
// GetNamedPipeClientProcessId on Windows; empty when it cannot be read); Data per message; Disconnected when the
// core's connection ends; Error for a message above the size limit (the connection is then dropped, as the
// stream cannot be followed past it). A server that cannot listen reports an error on the stream.

#include "plugins/vyre_api/ipc_bridge.h"
#include "plugins/vyre_api/pipe_wire.h"

#include <QPointer>

#include <string>

class QLocalServer;
class QLocalSocket;

namespace korvel::plugins {

class VyreApi : public QObject, public IpcBridge {
    Q_OBJECT
public:
    explicit VyreApi(QObject* parent = nullptr);
    ~VyreApi() override;

    // Completes the bridge's set-up; the other operations fail until it has run.
    void initApp();
    bool isInitialised() const { return _initialised; }

    IpcFrameStream* restartIpcServer(const QString& pipeName) override;
    QCoro::Task<> sendIpcMessage(QByteArray message) override;
    QCoro::Task<> stopIpcServer() override;

private:
    void requireInit() const;
    void stopServer();
    void acceptConnections();
    void readPeer();
    // Hands on the whole messages read so far; with yieldWhenLong, a long run continues on a later turn.
    void deliverMessages(bool yieldWhenLong);
    void peerGone();
    void dropPeer();

    bool _initialised = false;
    IpcFrameStream* _stream = nullptr; // owned; deleted later once finished
    QLocalServer* _server = nullptr;   // owned
    QPointer<QLocalSocket> _peer;      // owned by _server
    PipeMessageReader _reader;
    // Outside Windows: the socket's private folder and the socket, removed when the server stops.
    std::string _folder;
    std::string _endpoint;
};

} // namespace korvel::plugins
