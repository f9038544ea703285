#include "plugins/vyre_api/vyre_api.h"

#include "base/errors.h"
#include "plugins/vyre_api/pipe_address.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvel::plugins {

Q_LOGGING_CATEGORY(lcVyre, "korvel.vyre_api")

namespace {

// "\\.\pipe\", the part of the address that is not the folder's name.
constexpr std::size_t kPipeNamespaceLength = 9;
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

// Takes the folder's lock for this server; -1 with the reason when another process holds it or it cannot be made.
int lockFolder(const std::string& folder, QString& problem)
{
    const std::string path = folder + "/" + kCorePipeLockName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = QStringLiteral("Unable to lock %1: %2").arg(QString::fromStdString(folder), strerror(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = QStringLiteral("Pipe folder %1 is in use").arg(QString::fromStdString(folder));
        ::close(fd);
        return -1;
    }
    return fd;
}

// The paths of the Unix sockets that listen on this machine; empty where the kernel does not list them.
QSet<QByteArray> listeningSockets()
{
    QSet<QByteArray> paths;
#ifdef Q_OS_LINUX
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) {
        return paths;
    }
    // Num RefCount Protocol Flags Type St Inode Path; flag 0x10000 (__SO_ACCEPTCON) marks a listening socket.
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() >= 8 && (fields[3].toUInt(nullptr, 16) & 0x10000) != 0) {
            paths.insert(fields[7]);
        }
    }
#endif
    return paths;
}

// Whether the folder at name in parent (open as parentFd) is a stale pipe folder of this user, and if so removes
// it. The folder is opened without following a link and its entries removed relative to it.
bool removeIfStale(int parentFd, const QString& parent, const QString& name, const QDateTime& now,
                   const QSet<QByteArray>& listening)
{
    const QByteArray encoded = QFile::encodeName(name);
    const int dir = ::openat(parentFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    struct stat st {};
    const qint64 age = ::fstat(dir, &st) == 0 ? now.toSecsSinceEpoch() - qint64(st.st_mtime) : -1;
    bool stale = false;
    int lock = -1;
    if (age >= 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
        lock = ::openat(dir, kCorePipeLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0) {
            // Held by a running client; free once its process is gone, however it ended.
            stale = age >= kCorePipeFolderGraceSecs && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        } else if (errno == ENOENT) {
            const QByteArray socket = QFile::encodeName(QDir(parent).filePath(name)) + "/pipe";
            stale = age >= kUnlockedCorePipeFolderAgeSecs && !listening.contains(socket);
        }
    }
    if (stale) {
        ::unlinkat(dir, "pipe", 0);
        ::unlinkat(dir, kCorePipeLockName, 0);
    }
    if (lock >= 0) {
        ::close(lock);
    }
    ::close(dir);
    // Anything else in it (not made by the client) keeps it.
    return stale && ::unlinkat(parentFd, encoded.constData(), AT_REMOVEDIR) == 0;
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

void VyreApi::initApp()
{
    _initialised = true;
    const QStringList removed = removeStaleCorePipeFolders(QStringLiteral("/tmp"), QDateTime::currentDateTimeUtc());
    if (!removed.isEmpty()) {
        qCInfo(lcVyre) << "Removed" << removed.size() << "core pipe folder(s) of earlier runs";
    }
}

QStringList removeStaleCorePipeFolders(const QString& parent, const QDateTime& now)
{
    QStringList removed;
#ifndef Q_OS_WIN
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        return removed;
    }
    // The names alone, read once: the start runs this over a shared /tmp of hundreds of entries, where a filtered
    // QDir listing stats each one and matches it against a wildcard. removeIfStale opens a candidate as a folder
    // without following a link, which is the only check of its kind that counts.
    const std::string_view folderPrefix = kCorePipePrefix.substr(kPipeNamespaceLength);
    QStringList candidates;
    if (const int listFd = ::dup(parentFd); listFd >= 0) {
        if (DIR* listing = ::fdopendir(listFd)) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name(entry->d_name);
                if (name.starts_with(folderPrefix)
                    && isCorePipeAddress(std::string(kCorePipePrefix.substr(0, kPipeNamespaceLength)).append(name))) {
                    candidates << QFile::decodeName(entry->d_name);
                }
            }
            ::closedir(listing);
        } else {
            ::close(listFd);
        }
    }
    if (!candidates.isEmpty()) {
        const QSet<QByteArray> listening = listeningSockets();
        for (const QString& candidate : std::as_const(candidates)) {
            if (removeIfStale(parentFd, parent, candidate, now, listening)) {
                removed << candidate;
            }
        }
    }
    ::close(parentFd);
#else
    Q_UNUSED(parent);
    Q_UNUSED(now);
#endif
    return removed;
}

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
    QString lockProblem;
    _lockFd = lockFolder(folder, lockProblem);
    if (_lockFd < 0) {
        later(_stream, [lockProblem](IpcFrameStream* s) { s->pushError(lockProblem); });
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
        // Unlinked while still held, so that a start sweeping meanwhile never takes the folder for a stale one.
        ::unlink((_folder + "/" + kCorePipeLockName).c_str());
        ::close(std::exchange(_lockFd, -1));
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
