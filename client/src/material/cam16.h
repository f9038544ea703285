#pragma once

// CAM16 colour appearance of an sRGB colour under the standard viewing conditions: the hue angle (degrees) and
// the chroma HCT is built on, and the lightness J.

#include "material/scheme.h"

namespace korvel::material {

struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    static Cam16 fromArgb(Argb argb);
};

} // namespace korvel::material
