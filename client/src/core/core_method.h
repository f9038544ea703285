#pragma once

// The methods of the core's call protocol, in declaration order; the wire carries the names.

#include "base/enumeration.h"

namespace korvel::core {

KORVEL_ENUM(CoreMethod, message, initClash, getIsInit, forceGc, shutdown, validateConfig, validateConfigBytes,
            updateConfig, getConfig, getConfigBytes, getProxies, changeProxy, getTraffic, getTotalTraffic, resetTraffic,
            asyncTestDelay, getConnections, closeConnections, resetConnections, closeConnection, getExternalProviders,
            getExternalProvider, updateGeoData, updateExternalProvider, sideLoadExternalProvider, startLog, stopLog,
            startListener, stopListener, getCountryCode, getMemory, crash, setupConfig, clearEffect, deleteFile,
            updateDns)

} // namespace korvel::core
