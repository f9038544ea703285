/*
 * Turns one colour's hue part of the way towards another's in HCT and rebuilds the colour with its
 * own chroma and tone.
 */
#include "material/blend.h"

#include "material/color_math.h"
#include "material/hct.h"

#include <algorithm>

namespace korvel::material {

Argb harmonize(Argb design, Argb source)
{
    const Hct from = Hct::fromArgb(design);
    const Hct to = Hct::fromArgb(source);
    // From hue 350 to 20 the angle is 30, half is 15, the direction is +1, and 365 wraps to 5.
    const double rotation = std::min(differenceDegrees(from.hue(), to.hue()) * 0.5, 15.0);
    const double hue = sanitizeDegrees(from.hue() + rotation * rotationDirection(from.hue(), to.hue()));
    return Hct::from(hue, from.chroma(), from.tone()).argb();
}

} // namespace korvel::material
