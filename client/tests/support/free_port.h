#pragma once

// A loopback port for a server a test starts later (a core's mixed port, say). It is drawn below the systems'
// ranges for the local ends of outgoing connections (32768 and up on Linux, 49152 and up on Windows): a port the
// system handed out could be taken by a parallel test's connection before the server binds it.

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace korvel::testing {

// A port on 127.0.0.1 that nobody listens on just now.
inline quint16 freePort()
{
    for (;;) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) {
            return port;
        }
    }
}

} // namespace korvel::testing
