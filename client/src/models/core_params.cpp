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

KORVEL_RECORD_DEFINE(InitParams)
KORVEL_RECORD_DEFINE(SetupParams)
KORVEL_RECORD_DEFINE(UpdateParams)
KORVEL_RECORD_DEFINE(ChangeProxyParams)
KORVEL_RECORD_DEFINE(CoreEvent)

} // namespace korvel
