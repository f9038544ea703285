#pragma once

// The DNS page body: the override switch, then the sections "Options" (15 rows) and "Fallback filter" (5 rows).
// Every row watches only its own field of the patch's DNS section and writes a copy with that one field replaced;
// texts are stored as typed (the YAML writer quotes them when the core's configuration is built).

#include "pages/settings/setting_row.h"

namespace korvel::settings {

// The rows in order, the override switch first (21 rows).
QList<SettingRow*> dnsRows(const PageEnv& env);
// The list of the three blocks.
QWidget* dnsListView(const PageEnv& env, QWidget* parent = nullptr);

} // namespace korvel::settings
