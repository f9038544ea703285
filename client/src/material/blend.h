#pragma once

// Hue harmonisation: a fixed colour (a status green, a warning orange) turned towards a theme's colour so the two
// sit well together.

#include "material/scheme.h"

namespace korvel::material {

// design's hue turned towards source's hue by half the angle between them, at most 15 degrees; chroma and tone
// stay.
Argb harmonize(Argb design, Argb source);

} // namespace korvel::material
