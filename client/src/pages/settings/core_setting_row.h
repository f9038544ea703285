#pragma once

// The rows of the declared core settings (models/core_settings.h): the title, subtitle, unit, range and default come
// from the declaration, the icon from the page that places the row. Each row watches only its own field and writes it
// through setting_writes.h.

#include "models/core_settings.h"
#include "pages/settings/setting_row.h"
#include "pages/settings/setting_writes.h"

namespace korvel::settings {

struct RowIcon {
    QString name;
    bool outlined = false;
};

// The declared texts in the current language, with the page's icon.
RowTexts settingTexts(const char* title, const char* subtitle, const RowIcon& icon);

// A switch over a CoreRow::toggle setting: on shows and writes setting.on, off setting.off.
template <class T>
SettingRow* toggleRow(const PageEnv& env, const CoreSetting<T>& setting, const RowIcon& icon)
{
    // The declaration outlives every row.
    const CoreSetting<T>* s = &setting;
    return switchSetting(
        env, providers::patchClashConfigProvider, [s, icon] { return settingTexts(s->title, s->subtitle, icon); },
        [s](const ClashConfig& c) { return c.*s->field == s->on; },
        [s](state::Container& c, bool on) { writeToggle(c, *s, on); });
}

// An input over a CoreRow::number setting: the value and its unit, a dialog that checks the range and resets to
// the default.
SettingRow* numberRow(const PageEnv& env, const CoreSetting<qint64>& setting, const RowIcon& icon);

} // namespace korvel::settings
