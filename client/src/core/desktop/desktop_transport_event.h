#pragma once

// What the core's pipe transport reports, and the states it goes through.

#include "base/enumeration.h"

#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <variant>

namespace korvel::core {

// The pipe server listens.
struct TransportReady {
    bool operator==(const TransportReady&) const = default;
};

// The core connected. pid is absent when the bridge could not tell; generation counts the connections of one
// transport from 1.
struct TransportConnected {
    std::optional<quint32> pid;
    int generation = 0;
    bool operator==(const TransportConnected&) const = default;
};

// The connection of that generation ended.
struct TransportDisconnected {
    int generation = 0;
    bool operator==(const TransportDisconnected&) const = default;
};

// The transport failed for good.
struct TransportFailed {
    std::exception_ptr error;
};

using DesktopTransportEvent = std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

KORVEL_ENUM(DesktopTransportState, idle, starting, ready, connected, failed, closed)

} // namespace korvel::core
