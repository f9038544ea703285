#pragma once

// The localisation delegate that the application root asks to load the texts whenever the locale in effect
// changes: the seven supported locales and the language match that decides whether it loads one.

#include "util/utils.h"
#include "l10n/app_localizations.h"

#include <QList>

namespace korvel::l10n {

class AppLocalizationDelegate {
public:
    // en, ja, ko, ru, vi, zh_CN, zh_TW, in this order.
    static const QList<utils::LocaleParts>& supportedLocales();

    // The supported locale put in effect for wanted (the setting's locale, else the system's): the one of the same
    // language and country, else the first of the same language, else English. A system locale without a
    // catalogue (French, the C locale) so shows English texts, never message keys.
    static utils::LocaleParts resolve(const utils::LocaleParts& wanted);

    // Whether locale's language (deprecated codes replaced) is the language of a supported locale.
    bool isSupported(const utils::LocaleParts& locale) const;
    const AppLocalizations& load(const utils::LocaleParts& locale) const { return AppLocalizations::load(locale); }
    // The texts never need reloading when the application root is rebuilt.
    bool shouldReload(const AppLocalizationDelegate&) const { return false; }
};

} // namespace korvel::l10n
