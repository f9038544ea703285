/*
 * Chooses the card's background tone by whether the theme is dark or light.
 */
#include "pages/dashboard/card_surface.h"

#include "ui/theme.h"

namespace korvel::dashboard {

QColor floatingCardSurface(const ui::Theme& theme)
{
    return theme.isDark() ? theme.surfaceContainer() : theme.surfaceContainerLowest();
}

} // namespace korvel::dashboard
