#pragma once

// The network settings: the system proxy with its guard and bypass list, and TUN with its stack. Each row also
// stands alone, so the dashboard's quick sheets use the same rows (and the two VPN rows only they show).

#include "pages/settings/setting_row.h"

namespace korvel::settings {

SettingRow* systemProxyItem(const PageEnv& env);
SettingRow* proxyGuardItem(const PageEnv& env);
// Hidden (zero height) while the guard is off.
SettingRow* proxyGuardIntervalItem(const PageEnv& env);
SettingRow* bypassDomainItem(const PageEnv& env);
SettingRow* tunItem(const PageEnv& env);
SettingRow* tunStackItem(const PageEnv& env);
SettingRow* vpnItem(const PageEnv& env);
SettingRow* vpnSystemProxyItem(const PageEnv& env);

// The two sections "System" and "Options" with their headers and dividers.
QList<QWidget*> networkItems(const PageEnv& env);
// The list of networkItems, without a scaffold of its own.
QWidget* networkListView(const PageEnv& env, QWidget* parent = nullptr);

} // namespace korvel::settings
