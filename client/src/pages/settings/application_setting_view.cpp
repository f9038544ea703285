/*
 * Turns a table of texts and settings fields into switch rows. One function serves the whole
 * table: it reads the field through a member pointer, writes it back the same way and watches just
 * that field. Adding a switch therefore means adding a table entry, whose place decides where the
 * row appears.
 */
#include "pages/settings/application_setting_view.h"

#include "l10n/app_localizations.h"
#include "pages/settings/setting_writes.h"
#include "widgets/list_section.h"
#include "widgets/page_scaffold.h"

#include <QLabel>
#include <QScrollArea>

namespace korvel::settings {

namespace {

using l10n::AppLocalizations;
using l10n::currentAppLocalizations;

// The texts are a function and not stored strings, so they are looked up in the current language
// whenever the row's content is made.
struct AppSwitch {
    std::function<RowTexts(const AppLocalizations&)> texts;
    bool AppSettingProps::*field;
};

SettingRow* appSwitchRow(const PageEnv& env, const AppSwitch& entry)
{
    // The entry is captured by value because the table is local to applicationSettingRows and is
    // gone when the row is built again.
    auto* row = new SettingRow([env, entry] {
        const bool value = env.container->read(providers::appSettingProvider).*entry.field;
        return switchRow(env, entry.texts(currentAppLocalizations()), value, [env, field = entry.field](bool on) {
            // Only the one field is assigned, so the other settings keep their values.
            updateAppSetting(*env.container, [&](AppSettingProps& s) { s.*field = on; });
        });
    });
    // The selector narrows the watch to this row's field; a change to another switch leaves the
    // selected value the same.
    return row->watch(*env.container, providers::appSettingProvider,
                      [field = entry.field](const AppSettingProps& s) { return s.*field; });
}

} // namespace

QList<SettingRow*> applicationSettingRows(const PageEnv& env)
{
    // Each entry pairs its texts with the field they describe, and nothing else ties the two
    // together, so they must be edited as a pair.
    const QList<AppSwitch> entries{
        {[](auto& l) {
             return RowTexts{l.minimizeOnExit(), l.minimizeOnExitDesc()};
         },
         &AppSettingProps::minimizeOnExit},
        {[](auto& l) {
             return RowTexts{l.autoLaunch(), l.autoLaunchDesc()};
         },
         &AppSettingProps::autoLaunch},
        {[](auto& l) {
             return RowTexts{l.silentLaunch(), l.silentLaunchDesc()};
         },
         &AppSettingProps::silentLaunch},
        {[](auto& l) {
             return RowTexts{l.autoRun(), l.autoRunDesc()};
         },
         &AppSettingProps::autoRun},
        {[](auto& l) {
             return RowTexts{l.autoCloseConnections(), l.autoCloseConnectionsDesc()};
         },
         &AppSettingProps::closeConnections},
        {[](auto& l) {
             return RowTexts{l.onlyStatisticsProxy(), l.onlyStatisticsProxyDesc()};
         },
         &AppSettingProps::onlyStatisticsProxy},
        {[](auto& l) {
             return RowTexts{l.autoCheckUpdate(), l.autoCheckUpdateDesc()};
         },
         &AppSettingProps::autoCheckUpdate},
        // The setting reaches subscription downloads only, and its description says so.
        {[](auto& l) {
             return RowTexts{l.allowInsecureCertificate(), l.allowInsecureSubscriptionDesc()};
         },
         &AppSettingProps::allowInsecureCertificate},
    };
    QList<SettingRow*> rows;
    for (const AppSwitch& entry : entries) {
        rows << appSwitchRow(env, entry);
    }
    return rows;
}

QWidget* applicationSettingView(const PageEnv& env, QWidget* parent)
{
    QList<QWidget*> items;
    for (SettingRow* row : applicationSettingRows(env)) {
        items << row;
    }
    return new widgets::BaseScaffold(currentAppLocalizations().application(),
                                     widgets::generateListView(widgets::generateSection(items)), {}, parent);
}

} // namespace korvel::settings
