#pragma once

// The dashboard: connect button, mode and status tiles, proxy selector, subscription card, notices, campus mode.

#include "pages/screen/screen_context.h"

#include <QString>

namespace korvel::dashboard {

// Routes of the dashboard's sheets.
inline const navigation::RouteName kFeatureSheetRoute{QStringLiteral("/dashboard/features")};
inline const navigation::RouteName kNodeSheetRoute{QStringLiteral("/dashboard/nodes")};
// The proxies tab view the node sheet holds, built by the home screen's library. The sheet asks it for the
// property "currentGroupName" (the group of the tab on screen) and calls its "scrollToGroupSelected()" once laid
// out, when it has them.
inline constexpr screen::ViewName kProxiesTabViewName = screen::ViewName::proxiesTab;

// The node sheet's body for the context; valid tells whether the row that opened it still stands.
QWidget* buildNodeSheet(const screen::ScreenContext& context, std::function<bool()> valid, std::function<void()> close,
                        QWidget* parent);

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::dashboard
