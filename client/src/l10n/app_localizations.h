#pragma once

// AppLocalizations: one getter per message key (generated from intl/message_keys.txt), each giving the text of the
// current locale's catalogue or the English text it carries. Instances hold no data: every getter reads the
// current locale of the installed Localization (l10n/localization.h), so an instance kept across a language change
// gives the new language's texts.

#include "util/utils.h"
#include "l10n/app_localization_texts.h"

#include <QLocale>
#include <QObject>
#include <QString>

namespace korvel::l10n {

class AppLocalizations : public AppLocalizationTexts {
public:
    // Makes locale's name current in the installed Localization (whether or not a catalogue serves it), with a new
    // current instance; complete when it returns. Instances live for the rest of the process.
    static const AppLocalizations& load(const utils::LocaleParts& locale);
    // The instance of the latest load; null before the first.
    static const AppLocalizations* current();

    // Marks root as a localisation scope, as the application root does for its windows.
    static void installScope(QObject* root);
    // The instance that the nearest scope at or above position gives; null without a scope (or before a load).
    static const AppLocalizations* maybeOf(const QObject* position);
    // The same; throws StateError without one.
    static const AppLocalizations& of(const QObject* position);

    // The current catalogue's text for the key that equals keyText, else keyText itself (language names,
    // navigation labels, outbound modes, colour-scheme variants).
    QString byKey(const QString& keyText) const;
};

// The locale as the platform reports it ("en_US" for the C locale).
utils::LocaleParts localeOf(const QLocale& locale);

// The process-wide instances for code outside the screen tree: bound at the first read, which start-up makes
// after the first load.
const AppLocalizations& appLocalizations();
const AppLocalizations& currentAppLocalizations();
// The same, under the short name the screens use (using l10n::texts;).
inline const AppLocalizations& texts() { return currentAppLocalizations(); }

} // namespace korvel::l10n
