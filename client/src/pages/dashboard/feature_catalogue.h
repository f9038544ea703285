#pragma once

// The catalogue of dashboard tiles: each value's grid cells and the platforms it is offered on, and which of them
// the feature sheet shows. outboundMode, trafficUsage and vpnButton stay readable in stored lists but never
// get a tile here.

#include "enum/config_enum.h"
#include "enum/enum.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvel::dashboard {

struct DashboardWidgetEntry {
    DashboardWidget value = DashboardWidget::tunButton;
    int columns = 4;
    // Rows of the tile's own height (getWidgetHeight); none where the page shows no tile.
    std::optional<int> rows;
    QList<SupportPlatform> platforms;
};

// Every value, in the enumeration's order.
const QList<DashboardWidgetEntry>& dashboardWidgetCatalogue();
const DashboardWidgetEntry& dashboardWidgetEntry(DashboardWidget value);

// The tiles of the feature sheet on a platform, in catalogue order: offered there, and neither outboundMode nor
// trafficUsage.
QList<DashboardWidget> featureSheetWidgets(SupportPlatform platform = currentPlatform());

// The tile's name as the user reads it.
QString featureTileTitle(DashboardWidget value);
// The Material icon the tile's stand-in shows.
QString featureTileIcon(DashboardWidget value);

} // namespace korvel::dashboard
