/*
 * Plays the server end of the pipe in memory. A restart records the pipe name, creates a frame
 * stream and may schedule a Ready frame; frames that the test pushes then travel through that
 * stream until a stop or endStream finishes it. Writes go the other way: they are parsed, recorded
 * and handed to onRequest, which may answer at once.
 */
#include "fake_ipc_bridge.h"

#include "base/errors.h"

#include <QtEndian>

namespace korvel::core::testing {

plugins::IpcFrameStream* FakeIpcBridge::restartIpcServer(const QString& pipeName)
{
    if (nextOperationFails()) {
        throw StateError("restart failed");
    }
    pipeNames.append(pipeName);
    _stream = new plugins::IpcFrameStream(this);
    if (autoReady) {
        _readyTimer = _clock.schedule(0, [this] { ready(); });
    }
    return _stream;
}

QCoro::Task<> FakeIpcBridge::sendIpcMessage(QByteArray message)
{
    if (nextOperationFails()) {
        throw StateError("write failed");
    }
    // The failure check comes first, so a write chosen to fail throws at once even while writes
    // are held.
    if (holdWrites) {
        Completer<> release;
        _heldWrites.append(release);
        co_await release.future();
    }
    const Json request = parseJson(message);
    written.append(request);
    if (onRequest) {
        onRequest(request);
    }
}

void FakeIpcBridge::releaseWrites()
{
    holdWrites = false;
    // The list is emptied before completing, since a resumed write may start another; with
    // holdWrites already false that one passes straight through.
    for (const Completer<>& held : std::exchange(_heldWrites, {})) {
        held.complete();
    }
}

QCoro::Task<> FakeIpcBridge::stopIpcServer()
{
    ++stops;
    if (nextOperationFails()) {
        throw StateError("stop failed");
    }
    _readyTimer.reset();
    if (_stream) {
        std::exchange(_stream, nullptr)->finish();
    }
    co_return;
}

void FakeIpcBridge::frame(IpcFrameType type, QByteArrayView payload) { rawFrame(plugins::makeIpcFrame(type, payload)); }

void FakeIpcBridge::rawFrame(const QByteArray& bytes)
{
    if (_stream) {
        _stream->pushFrame(bytes);
    }
}

void FakeIpcBridge::connectCore(std::optional<quint32> pid)
{
    QByteArray payload;
    if (pid) {
        payload.resize(4);
        qToLittleEndian(*pid, payload.data());
    }
    frame(IpcFrameType::Connected, payload);
}

void FakeIpcBridge::streamError(const QString& message)
{
    if (_stream) {
        _stream->pushError(message);
    }
}

void FakeIpcBridge::endStream()
{
    if (_stream) {
        std::exchange(_stream, nullptr)->finish();
    }
}

} // namespace korvel::core::testing
