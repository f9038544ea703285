/*
 * Picks the container role and its matching content role together, by theme brightness alone.
 */
#include "ui/accent.h"

namespace korvel::ui {

AccentRoles accentRoles(const Theme& theme)
{
    if (theme.isDark()) {
        return {ColorRole::secondaryContainer, ColorRole::onSecondaryContainer};
    }
    return {ColorRole::primaryContainer, ColorRole::onPrimaryContainer};
}

} // namespace korvel::ui
