#pragma once

// Locale names ("en", "zh_CN", "zh_Hant_TW") and the rules by which one is matched against the catalogue names.

#include "util/utils.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvel::l10n {

// Current IANA codes for deprecated ones (iw -> he, ZR -> CD); every other code is unchanged.
QString currentLanguageCode(const QString& code);
QString currentCountryCode(const QString& code);

// Language, script when present and country when present, joined by "_", with deprecated codes replaced.
QString localeName(const utils::LocaleParts& locale);

// "en-us" -> "en_US"; names of at most four characters and names without a separator are unchanged.
QString canonicalizedLocale(const QString& name);
// The language part in lower case: "en_US" -> "en", "EN" -> "en".
QString shortLocale(const QString& name);
// Swaps iw/he, fil/tl, id/in and no/nb; every other name is unchanged.
QString deprecatedLocale(const QString& name);

// The first of name, its canonical, short and deprecated forms for which exists() holds; none when no form does
// ("fallback" is tried last and names nothing the client has).
std::optional<QString> verifiedLocale(const QString& name, const std::function<bool(const QString&)>& exists);

} // namespace korvel::l10n
