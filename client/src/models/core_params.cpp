#include "models/core_params.h"

namespace korvel {

UpdateParams UpdateParams::from(const ClashConfig& config, RouteMode routeMode)
{
    return UpdateParams{
        config.tun.getRealTun(routeMode),
        config.mixedPort,
        config.allowLan,
        config.findProcessMode,
        config.mode,
        config.logLevel,
        config.ipv6,
        config.tcpConcurrent,
        config.externalController,
        config.unifiedDelay,
        config.geoAutoUpdate,
        config.geoUpdateInterval,
    };
}

} // namespace korvel
