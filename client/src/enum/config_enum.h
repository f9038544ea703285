#pragma once

// Value sets of the stored settings: theme mode, colour-scheme variant and the dashboard cards.

#include "base/enumeration.h"

namespace korvel {

KORVEL_ENUM(AppThemeMode, system, light, dark)
// The Material Design 3 dynamic-colour variants that derive a whole scheme from one seed colour.
KORVEL_ENUM(ColorSchemeVariant, tonalSpot, fidelity, monochrome, neutral, vibrant, expressive, content, rainbow,
            fruitSalad)
// Stored by name in the dashboard card list.
KORVEL_ENUM(DashboardWidget, outboundMode, trafficUsage, tunButton, vpnButton, systemProxyButton, intranetIp,
            campusNetwork, landingProxyButton, networkDetection, addedRulesButton, overrideScriptsButton)

} // namespace korvel
