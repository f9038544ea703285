#pragma once

// The application settings: eight switches of the application-level behaviours, each watching its own field.

#include "pages/settings/setting_row.h"

namespace korvel::settings {

// The rows in order: minimise on exit, launch at logon, silent launch, run at start, close connections, only
// proxied traffic, update check at start-up, insecure certificates for subscription downloads.
QList<SettingRow*> applicationSettingRows(const PageEnv& env);
QWidget* applicationSettingView(const PageEnv& env, QWidget* parent = nullptr);

} // namespace korvel::settings
