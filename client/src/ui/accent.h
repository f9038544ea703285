#pragma once

// The colour roles of an accent block (a header card, the user's own message bubble): the primary container in
// the light theme; in the dark theme the secondary container, because the content and fidelity schemes keep the
// seed's saturated colour as the dark primary container, which glares on a dark page.

#include "ui/theme.h"

namespace korvel::ui {

struct AccentRoles {
    ColorRole container;
    ColorRole onContainer;
};

AccentRoles accentRoles(const Theme& theme);

} // namespace korvel::ui
