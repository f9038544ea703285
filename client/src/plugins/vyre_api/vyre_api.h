#pragma once

// The native bridge that serves the core's pipe inside the client (the client's own vyre_api): one QLocalServer at
// a time on the pipe address, one connected core at a time, messages framed as pipe_wire.h says. Every call
// before initApp() fails with a StateError.
//
// Frames: Ready once the server listens; Connected with the peer's process id (SO_PEERCRED on Linux,
// GetNamedPipeClientProcessId on Windows; empty when it cannot be read); Data per message; Disconnected when the
// core's connection ends; Error for a message above the size limit (the connection is then dropped, as the
// stream cannot be followed past it). A server that cannot listen reports an error on the stream.
//
// Outside Windows the server holds a lock file in its pipe folder while it serves, so that a later start can
// tell the folder of a killed run from a running client's: initApp() removes the former.

#include "plugins/vyre_api/ipc_bridge.h"
#include "plugins/vyre_api/pipe_wire.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <string>

class QLocalServer;
class QLocalSocket;

namespace korvel::plugins {

class VyreApi : public QObject, public IpcBridge {
    Q_OBJECT
public:
    explicit VyreApi(QObject* parent = nullptr);
    ~VyreApi() override;

    // Completes the bridge's set-up and removes the pipe folders earlier runs left; the other operations fail until
    // it has run.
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
    // Outside Windows: the socket's private folder, the socket and the held lock, removed when the server stops.
    std::string _folder;
    std::string _endpoint;
    int _lockFd = -1;
};

// The lock file in a pipe folder that its serving client holds (flock) while it serves.
inline constexpr const char* kCorePipeLockName = "lock";
// A folder whose lock nobody holds is left this long after its last change: its maker may be between creating it
// and taking the lock.
inline constexpr qint64 kCorePipeFolderGraceSecs = 60;
// A folder without a lock file (made before the lock was) is left this long after its last change unless its
// socket is seen listening.
inline constexpr qint64 kUnlockedCorePipeFolderAgeSecs = 24 * 60 * 60;

// Removes the core pipe folders (KorvelCore_ and 32 digits) in parent that this user's earlier runs left, killed
// before they could: only real folders of this user, only when no process holds their lock (past the grace) or,
// without a lock, when they are old and their socket listens nowhere. Gives the names removed; does nothing on
// Windows, where pipes have no folder.
QStringList removeStaleCorePipeFolders(const QString& parent, const QDateTime& now);

} // namespace korvel::plugins
