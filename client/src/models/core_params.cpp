/*
 * Builds the updateConfig arguments from the user's configuration by walking the settings table,
 * and defines the records for the core calls.
 */
#include "models/core_params.h"

#include "models/core_settings.h"

namespace korvel {

UpdateParams UpdateParams::from(const ClashConfig& config, RouteMode routeMode)
{
    UpdateParams params;
    params.tun = config.tun.getRealTun(routeMode);
    forEachCoreSetting([&](const auto& setting, const char*) {
        // Null for settings that updateConfig does not carry.
        if (setting.live) {
            params.*setting.live = config.*setting.field;
        }
    });
    return params;
}

KORVEL_RECORD_DEFINE(InitParams)
KORVEL_RECORD_DEFINE(SetupParams)
KORVEL_RECORD_DEFINE(UpdateParams)
KORVEL_RECORD_DEFINE(ChangeProxyParams)
KORVEL_RECORD_DEFINE(CoreEvent)

} // namespace korvel
