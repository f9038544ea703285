#pragma once

// The basic configuration page: twelve rows of the core configuration patch and the delay-test URL, each watching
// only its own value and writing a changed copy of its record at once (no save button).

#include "pages/settings/setting_row.h"

#include <QCoroTask>

namespace korvel::settings {

// The page: a plain scaffold titled "Basic configuration" over the rows.
QWidget* configView(const PageEnv& env, QWidget* parent = nullptr);

// The rows, in order (also what the tests drive).
QList<SettingRow*> generalItems(const PageEnv& env);

// Shows the port dialog over context and writes the ports it accepts with.
QCoro::Task<> showPortDialog(PageEnv env, QWidget* context);

} // namespace korvel::settings
