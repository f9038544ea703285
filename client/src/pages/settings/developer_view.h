#pragma once

// The developer view: the developer-mode switch, the in-app log switch and the core's log level, a test message,
// a log flood of 1000 lines, clearing all data (after a confirmation) and pruning unused stored files. Deleting
// happens in the client's own process through the store action, inside the home folder, never following links.

#include "pages/settings/setting_row.h"

#include <QCoroTask>

namespace korvel::settings {

inline constexpr int kLogsTestCount = 1000;

// The rows: developer mode, then logcat, log level, message test, logs test, clear data, prune cache.
QList<widgets::ListItem*> developerRows(const PageEnv& env, QList<SettingRow*>* watched = nullptr);
QWidget* developerView(const PageEnv& env, QWidget* parent = nullptr);

// The 1000 test lines, "[0] ..." to "[999] ...".
QList<Log> logsTestEntries();
// Asks first; only a confirmation clears the data (and ends the client).
QCoro::Task<> confirmClearData(PageEnv env);

} // namespace korvel::settings
