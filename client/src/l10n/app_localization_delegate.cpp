/*
 * Matches a wanted locale against a fixed list of supported ones. Both the choice and the support
 * test compare languages after currentLanguageCode, so a deprecated code matches like its
 * replacement. The choice gives a listed locale whatever is asked, while the test reports a
 * language match alone.
 */
#include "l10n/app_localization_delegate.h"

#include "l10n/locale_name.h"

#include <algorithm>

namespace korvel::l10n {

const QList<utils::LocaleParts>& AppLocalizationDelegate::supportedLocales()
{
    static const QList<utils::LocaleParts> locales{
        {"en", std::nullopt, std::nullopt}, {"ja", std::nullopt, std::nullopt}, {"ko", std::nullopt, std::nullopt},
        {"ru", std::nullopt, std::nullopt}, {"vi", std::nullopt, std::nullopt}, {"zh", std::nullopt, "CN"},
        {"zh", std::nullopt, "TW"},
    };
    return locales;
}

utils::LocaleParts AppLocalizationDelegate::resolve(const utils::LocaleParts& wanted)
{
    const QString language = currentLanguageCode(wanted.language);
    // An absent country becomes empty and takes no part in the exact match below.
    const QString country = wanted.country.value_or(QString()).toUpper();
    const utils::LocaleParts* sameLanguage = nullptr;
    for (const utils::LocaleParts& l : supportedLocales()) {
        if (currentLanguageCode(l.language) != language) {
            continue;
        }
        if (!country.isEmpty() && l.country == country) {
            return l;
        }
        // For zh_HK the first zh entry, zh_CN, is remembered; for zh_TW the loop goes on and the
        // later exact match wins.
        if (!sameLanguage) {
            sameLanguage = &l;
        }
    }
    return sameLanguage ? *sameLanguage : supportedLocales().first();
}

bool AppLocalizationDelegate::isSupported(const utils::LocaleParts& locale) const
{
    const QString language = currentLanguageCode(locale.language);
    return std::any_of(supportedLocales().cbegin(), supportedLocales().cend(),
                       [&](const utils::LocaleParts& l) { return currentLanguageCode(l.language) == language; });
}

} // namespace korvel::l10n
