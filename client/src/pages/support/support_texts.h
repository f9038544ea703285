#pragma once

// Texts the support screens share: ticket status and priority, panel times, and failure texts as the user sees
// them.

#include "models/panel_support.h"

#include <QString>

#include <exception>

namespace korvel::support {

// "Pending", "Closed", "Processed", else "Unknown".
QString ticketStatusText(qint64 status);
// "Low", "Medium", "High", else "Unknown".
QString ticketLevelText(qint64 level);
// "Priority:" and the level, with no blank after the colon.
QString ticketPriorityLabel(qint64 level);
// A panel time (seconds, or milliseconds from 10^11) in local time as "yyyy-MM-dd HH:mm".
QString formatPanelTime(qint64 value);
// As formatPanelTime, but 0 or less is "Unknown time".
QString formatPanelTimeOrUnknown(qint64 value);
// The failure's text as the screens show it (screen::panelFailureText).
QString failureText(const std::exception_ptr& failure);

} // namespace korvel::support
