#include "panel/panel_texts.h"

namespace korvel::panel {

const l10n::AppLocalizationTexts& texts()
{
    // The getters hold no data and read the current language on every call.
    static const l10n::AppLocalizationTexts instance;
    return instance;
}

} // namespace korvel::panel
