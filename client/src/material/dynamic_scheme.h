#pragma once

// The seed, variant, brightness and contrast of a scheme with the six tonal palettes its variant derives from
// the seed; the colour roles read their tones from these palettes (see dynamic_color.h).

#include "material/tonal_palette.h"

namespace korvel::material {

struct DynamicScheme {
    Hct source;
    Variant variant = Variant::tonalSpot;
    bool dark = false;
    double contrast = 0.0;
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static DynamicScheme make(Argb seed, Variant variant, bool dark, double contrast);
};

// Yellow-greens of low tone read as bile; such a colour is lifted to tone 70.
Hct fixIfDisliked(const Hct& hct);

} // namespace korvel::material
