/*
 * Turns a declared numeric setting into a row with an input dialog. The builder lambda runs anew
 * for each build of the row, so the shown value, unit and dialog come from the current
 * configuration and language. An accepted input goes through writeNumber into the container, and
 * the watched field then brings the new value back to the row.
 */
#include "pages/settings/core_setting_row.h"

#include "l10n/app_localizations.h"
#include "pages/settings/settings_validation.h"

namespace korvel::settings {

using l10n::currentAppLocalizations;

RowTexts settingTexts(const char* title, const char* subtitle, const RowIcon& icon)
{
    const l10n::AppLocalizations& l = currentAppLocalizations();
    return {l.byKey(QString::fromUtf8(title)), subtitle ? l.byKey(QString::fromUtf8(subtitle)) : QString(), icon.name,
            icon.outlined};
}

SettingRow* numberRow(const PageEnv& env, const CoreSetting<qint64>& setting, const RowIcon& icon)
{
    // The lambdas below keep this pointer for the row's whole life, so a temporary setting must
    // not be passed in.
    const CoreSetting<qint64>* s = &setting;
    auto* row = new SettingRow([env, s, icon] {
        const l10n::AppLocalizations& l = currentAppLocalizations();
        const qint64 value = env.container->read(providers::patchClashConfigProvider).*s->field;
        RowTexts texts = settingTexts(s->title, nullptr, icon);
        const QString unit = s->unit ? l.byKey(QString::fromUtf8(s->unit)) : QString();
        widgets::InputDelegate delegate;
        delegate.title = texts.title;
        delegate.value = QString::number(value);
        if (s->unit) {
            delegate.suffixText = unit;
        }
        delegate.resetValue = QString::number(s->defaultValue());
        delegate.validator = [s](const QString& text) {
            return numberSettingError(*s, text, currentAppLocalizations());
        };
        delegate.onChanged = [env, s](std::optional<QString> text) {
            // An empty optional leaves the configuration untouched.
            if (text) {
                writeNumber(*env.container, *s, *text);
            }
        };
        // With value 30 and unit "s" the subtitle reads "30 s"; without a unit it is "30".
        texts.subtitle = unit.isEmpty() ? QString::number(value) : QStringLiteral("%1 %2").arg(value).arg(unit);
        return inputRow(env, texts, std::move(delegate));
    });
    return row->watch(*env.container, providers::patchClashConfigProvider,
                      [s](const ClashConfig& c) { return c.*s->field; });
}

} // namespace korvel::settings
