#pragma once

// The dashboard: connect button, mode and status tiles, proxy selector, subscription card, notices, campus mode.

#include "pages/screen/screen_context.h"

#include <QString>

namespace korvel::dashboard {

// Routes the dashboard opens; the notice centre belongs to the support screens.
inline const QString kNoticeRoute = QStringLiteral("/notices");
inline const QString kFeatureSheetRoute = QStringLiteral("/dashboard/features");
inline const QString kNodeSheetRoute = QStringLiteral("/dashboard/nodes");

// The routes and home-screen pages of this library.
screen::Screens screens();

} // namespace korvel::dashboard
