#pragma once

// The texts of the current language for the panel client, which runs outside the screen tree. Safe before the
// first language load: every getter then gives its English text.

#include "l10n/app_localization_texts.h"

namespace korvel::panel {

const l10n::AppLocalizationTexts& texts();

} // namespace korvel::panel
