#pragma once

// The relative-age texts of the date formatting in the current language.

#include "util/format.h"
#include "l10n/app_localizations.h"

namespace korvel::l10n {

// The getters are read when a text is made, so the texts follow later language changes; "just now" is taken now.
date_ext::AgoTexts agoTexts(const AppLocalizations& l);

} // namespace korvel::l10n
