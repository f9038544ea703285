#pragma once

// The advanced configuration page: a menu of the network, DNS, added-rules and override-script pages. The DNS page
// it opens carries one action, Reset, which after a confirmation puts the default DNS section back.

#include "pages/settings/setting_row.h"

#include <QCoroTask>

namespace korvel::settings {

QWidget* advancedConfigView(const PageEnv& env, QWidget* parent = nullptr);
// The four rows in order: network, DNS, added rules, scripts.
QList<widgets::ListItem*> advancedConfigRows(const PageEnv& env);

// The pages the rows open, each in its plain scaffold.
QWidget* networkPage(const PageEnv& env, QWidget* parent = nullptr);
QWidget* dnsPage(const PageEnv& env, QWidget* parent = nullptr);
QWidget* addedRulesView(const PageEnv& env, QWidget* parent = nullptr);

// Asks first; only a confirmation restores the DNS section.
QCoro::Task<> confirmResetDns(PageEnv env);

} // namespace korvel::settings
