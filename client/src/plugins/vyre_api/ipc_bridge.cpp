/*
 * Builds frames as one type byte plus payload, and relays frames and errors to the stream's
 * listeners until it is finished.
 */
#include "plugins/vyre_api/ipc_bridge.h"

namespace korvel::plugins {

QByteArray makeIpcFrame(IpcFrameType type, QByteArrayView payload)
{
    QByteArray frame;
    frame.reserve(1 + payload.size());
    frame.append(static_cast<char>(type));
    frame.append(payload);
    return frame;
}

void IpcFrameStream::pushFrame(const QByteArray& bytes)
{
    if (!_finished) {
        emit frame(bytes);
    }
}

void IpcFrameStream::pushError(const QString& message)
{
    if (!_finished) {
        emit error(message);
    }
}

void IpcFrameStream::finish()
{
    if (!_finished) {
        // Set before the signal, so a slot that calls finish() again does not emit twice.
        _finished = true;
        emit finished();
    }
}

} // namespace korvel::plugins
