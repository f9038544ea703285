#include "plugins/vyre_api/vyre_api.h"

#include "base/errors.h"
#include "plugins/vyre_api/pipe_address.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvel::plugins {

Q_LOGGING_CATEGORY(lcVyre, "korvel.vyre_api")

namespace {

// How long one turn of the event loop may spend handing on the messages of the core.
constexpr qint64 kReadTurnMs = 4;
// What the bridge takes from the connection at a time, and what the socket may hold beyond it: when the client
// falls behind a flood, the core's writes wait instead of the client's memory growing.
constexpr qint64 kReadChunkBytes = 64 * 1024;
constexpr qint64 kSocketBufferBytes = 1024 * 1024;

quint32 peerProcessId(QLocalSocket* socket)
{
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0
        && cred.pid > 0) {
        return static_cast<quint32>(cred.pid);
    }
    return 0;
#elif defined(Q_OS_WIN)
    ULONG pid = 0;
    if (GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(socket->socketDescriptor()), &pid)) {
        return pid;
    }
    return 0;
#else
    Q_UNUSED(socket);
    return 0;
#endif
}

#ifdef Q_OS_WIN
// Only the first instance of a pipe name is ours: an existing pipe of that name belongs to someone else.
bool pipeExists(const QString& name)
{
    if (WaitNamedPipeW(reinterpret_cast<LPCWSTR>(name.utf16()), 1)) {
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}
#else
// Creates the socket's folder for this user alone, and refuses one that anybody else could have made or entered.
QString preparePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("Unable to create %1: %2").arg(QString::fromStdString(folder), strerror(errno));
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return QStringLiteral("Unable to inspect %1: %2").arg(QString::fromStdString(folder), strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return QStringLiteral("Pipe folder %1 is not private to this user").arg(QString::fromStdString(folder));
    }
    return {};
}
#endif

// Delivers on a later turn of the event loop, after the caller has subscribed to the stream.
void later(IpcFrameStream* stream, std::function<void(IpcFrameStream*)> fn)
{
    QMetaObject::invokeMethod(
        stream, [stream, fn = std::move(fn)] { fn(stream); }, Qt::QueuedConnection);
}

} // namespace

VyreApi::VyreApi(QObject* parent) : QObject(parent) {}

VyreApi::~VyreApi() { stopServer(); }

void VyreApi::initApp() { _initialised = true; }

void VyreApi::requireInit() const
{
    if (!_initialised) {
        throw StateError("vyre_api bridge is not initialised");
    }
}

IpcFrameStream* VyreApi::restartIpcServer(const QString& pipeName)
{
    requireInit();
    stopServer();
    _stream = new IpcFrameStream(this);
    const std::string endpoint = corePipeEndpoint(pipeName.toStdString());
    if (endpoint.empty()) {
        later(_stream, [pipeName](IpcFrameStream* s) { s->pushError("Invalid core pipe name: " + pipeName); });
        return _stream;
    }
#ifdef Q_OS_WIN
    if (pipeExists(pipeName)) {
        later(_stream, [](IpcFrameStream* s) { s->pushError(QStringLiteral("The core pipe already exists")); });
        return _stream;
    }
#else
    const std::string folder = corePipeFolder(pipeName.toStdString());
    if (const QString problem = preparePrivateFolder(folder); !problem.isEmpty()) {
        later(_stream, [problem](IpcFrameStream* s) { s->pushError(problem); });
        return _stream;
    }
    _folder = folder;
    _endpoint = endpoint;
    // Nobody else can enter the folder, so whatever is left at the endpoint is a socket of ours.
    QLocalServer::removeServer(QString::fromStdString(endpoint));
#endif
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &VyreApi::acceptConnections);
    if (!_server->listen(QString::fromStdString(endpoint))) {
        const QString problem = QStringLiteral("Unable to listen on %1: %2").arg(pipeName, _server->errorString());
        later(_stream, [problem](IpcFrameStream* s) { s->pushError(problem); });
        return _stream;
    }
    later(_stream, [](IpcFrameStream* s) { s->pushFrame(makeIpcFrame(IpcFrameType::Ready)); });
    return _stream;
}

void VyreApi::acceptConnections()
{
    while (_server) {
        QLocalSocket* socket = _server->nextPendingConnection();
        if (!socket) {
            break;
        }
        if (_peer) {
            // One core per server; a second connection is somebody else.
            qCWarning(lcVyre) << "Refusing a second connection on the core pipe";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _peer = socket;
        _reader = PipeMessageReader();
        socket->setReadBufferSize(kSocketBufferBytes);
        connect(socket, &QLocalSocket::readyRead, this, &VyreApi::readPeer);
        connect(socket, &QLocalSocket::disconnected, this, &VyreApi::peerGone);
        const quint32 pid = peerProcessId(socket);
        QByteArray payload;
        if (pid != 0) {
            payload.resize(4);
            qToLittleEndian(pid, payload.data());
        }
        _stream->pushFrame(makeIpcFrame(IpcFrameType::Connected, payload));
        if (_peer == socket) {
            readPeer();
        }
    }
}

void VyreApi::readPeer() { deliverMessages(true); }

void VyreApi::deliverMessages(bool yieldWhenLong)
{
    QLocalSocket* const socket = _peer;
    if (!socket) {
        return;
    }
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        const auto message = _reader.next();
        if (!message) {
            if (_reader.oversized() || socket->bytesAvailable() == 0) {
                break;
            }
            // Taken a piece at a time: a backlog waits in the socket, not in the reader.
            const QByteArray chunk = socket->read(kReadChunkBytes);
            _reader.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            continue;
        }
        _stream->pushFrame(makeIpcFrame(IpcFrameType::Data, QByteArrayView(message->data(), message->size())));
        if (_peer != socket) {
            return; // a consumer stopped the server or the connection went while handling the message
        }
        if (yieldWhenLong && turn.elapsed() >= kReadTurnMs) {
            // A flood of messages must not hold the event loop: the rest waits for the next turn.
            QMetaObject::invokeMethod(this, &VyreApi::readPeer, Qt::QueuedConnection);
            return;
        }
    }
    if (const quint32 size = _reader.oversized()) {
        _stream->pushFrame(
            makeIpcFrame(IpcFrameType::Error, QStringLiteral("IPC message too large: %1 bytes").arg(size).toUtf8()));
        if (_peer == socket) {
            dropPeer();
        }
    }
}

void VyreApi::peerGone()
{
    if (!_peer || sender() != _peer) {
        return;
    }
    deliverMessages(false); // everything that came before the end
    if (!_peer) {
        return;
    }
    if (_reader.pending() > 0) {
        qCWarning(lcVyre) << "Core disconnected in the middle of a message;" << _reader.pending() << "bytes dropped";
    }
    _peer->deleteLater();
    _peer = nullptr;
    _stream->pushFrame(makeIpcFrame(IpcFrameType::Disconnected));
}

void VyreApi::dropPeer()
{
    QLocalSocket* socket = _peer;
    _peer = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    _stream->pushFrame(makeIpcFrame(IpcFrameType::Disconnected));
}

QCoro::Task<> VyreApi::sendIpcMessage(QByteArray message)
{
    requireInit();
    if (!_peer || _peer->state() != QLocalSocket::ConnectedState) {
        throw StateError("No core is connected to the pipe");
    }
    if (message.size() > static_cast<qsizetype>(kPipeMessageLimit)) {
        throw ArgumentError(QStringLiteral("IPC message too large: %1 bytes").arg(message.size()));
    }
    // One write: a header sent apart would wake the core for four bytes.
    const auto header = pipeMessageHeader(static_cast<std::uint32_t>(message.size()));
    QByteArray framed;
    framed.reserve(qsizetype(header.size()) + message.size());
    framed.append(header.data(), qsizetype(header.size()));
    framed.append(message);
    if (_peer->write(framed) != framed.size()) {
        throw StateError("Unable to write to the core pipe: " + _peer->errorString());
    }
    _peer->flush();
    co_return;
}

QCoro::Task<> VyreApi::stopIpcServer()
{
    requireInit();
    stopServer();
    co_return;
}

void VyreApi::stopServer()
{
    if (_peer) {
        _peer->disconnect(this);
        _peer->abort();
        _peer->deleteLater();
        _peer = nullptr;
    }
    if (_server) {
        _server->disconnect(this);
        _server->close();
        _server->deleteLater();
        _server = nullptr;
    }
#ifndef Q_OS_WIN
    if (!_folder.empty()) {
        ::unlink(_endpoint.c_str());
        ::rmdir(_folder.c_str());
        _folder.clear();
        _endpoint.clear();
    }
#endif
    if (IpcFrameStream* stream = std::exchange(_stream, nullptr)) {
        stream->finish();
        stream->deleteLater();
    }
}

} // namespace korvel::plugins
