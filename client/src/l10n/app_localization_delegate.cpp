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

bool AppLocalizationDelegate::isSupported(const utils::LocaleParts& locale) const
{
    const QString language = currentLanguageCode(locale.language);
    return std::any_of(supportedLocales().cbegin(), supportedLocales().cend(),
                       [&](const utils::LocaleParts& l) { return currentLanguageCode(l.language) == language; });
}

} // namespace korvel::l10n
