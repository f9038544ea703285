#pragma once

// The tiles of the dashboard's catalogue that this library draws, by catalogue value, and campus-network mode
// over the running client. The feature sheet places them; the subscription loader refreshes the campus hosts.

#include "enum/config_enum.h"
#include "pages/screen/screen_context.h"

#include <QCoroTask>

class QWidget;

namespace korvel::dashboard {

class CampusNetwork;

// The tile of a catalogue value; null for the values that have no tile on this page (outbound mode, traffic
// usage, VPN).
QWidget* buildDashboardTile(DashboardWidget widget, const screen::ScreenContext& context, QWidget* parent);

// Campus-network mode over the context's services; null without them.
CampusNetwork* createCampusNetwork(const screen::ScreenContext& context, QWidget* dialogParent, QObject* parent);

// After a subscription update: pins the new servers when the mode is on; true when the core restarted. False
// without the services.
QCoro::Task<bool> refreshCampusHostsIfEnabled(screen::ScreenContext context);

} // namespace korvel::dashboard
