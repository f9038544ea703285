/*
 * Draws random session ids, builds the pipe name from one of them, and compares the process id of
 * a connection with the expected one.
 */
#include "core/desktop/core_session.h"

#include "plugins/vyre_api/pipe_address.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace korvel::core {

QString createCoreSessionId()
{
    quint32 words[4];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

const QString& windowsPipeName()
{
    // Initialised once, on the first call; later calls return the same name.
    static const QString name = QString::fromStdString(plugins::corePipeAddress(createCoreSessionId().toStdString()));
    return name;
}

void requireCorePeer(const TransportConnected& connection, qint64 expectedPid)
{
    if (connection.pid && qint64(*connection.pid) == expectedPid) {
        return;
    }
    // A connection without a process id is refused too and shows up as "null".
    const QString connected = connection.pid ? QString::number(*connection.pid) : QStringLiteral("null");
    throw PeerPidMismatch(QStringLiteral("Expected Core PID %1, connected %2").arg(expectedPid).arg(connected));
}

} // namespace korvel::core
