/*
 * Turns a seed colour and a variant into the palettes that the colour roles draw from. The seed is
 * measured once as hue, chroma and tone, and the variant then decides how far each palette turns
 * the hue and how much chroma it gets. Brightness and contrast are only stored, since they affect
 * the tones picked later and not the palettes.
 */
#include "material/dynamic_scheme.h"

#include "material/color_math.h"
#include "material/temperature_cache.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace korvel::material {
namespace {

// Halves go up, so a hue of 89.5 counts as 90.
int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// The hue turned by the rotation of the hue band the source hue falls in (open bands; a hue on a border stays).
double rotatedHue(double sourceHue, std::span<const double> hues, std::span<const double> rotations)
{
    // Nine borders make eight bands. With the vibrant tables, hue 30 lies between 0 and 41, so the
    // secondary hue is 30 + 18 = 48, while hue 41 itself stays 41.
    for (std::size_t i = 0; i + 1 < hues.size(); ++i) {
        if (hues[i] < sourceHue && sourceHue < hues[i + 1]) {
            return sanitizeDegrees(sourceHue + rotations[i]);
        }
    }
    return sourceHue;
}

// Each rotation belongs to the band that starts at the hue with the same index, so the tables must
// be edited together.
constexpr double vibrantHues[] = {0, 41, 61, 101, 131, 181, 251, 301, 360};
constexpr double vibrantSecondary[] = {18, 15, 10, 12, 15, 18, 15, 12, 12};
constexpr double vibrantTertiary[] = {35, 30, 20, 25, 30, 35, 30, 25, 25};
constexpr double expressiveHues[] = {0, 21, 51, 121, 151, 191, 271, 321, 360};
constexpr double expressiveSecondary[] = {45, 95, 45, 20, 45, 90, 45, 45, 45};
constexpr double expressiveTertiary[] = {120, 120, 20, 45, 20, 15, 20, 120, 120};

} // namespace

Hct fixIfDisliked(const Hct& hct)
{
    const int hue = roundHalfUp(hct.hue());
    // The limits apply to rounded values: a tone of 64.4 is lifted, but 64.5 rounds to 65 and is
    // not.
    const bool disliked = hue >= 90 && hue <= 111 && roundHalfUp(hct.chroma()) > 16 && roundHalfUp(hct.tone()) < 65;
    return disliked ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

DynamicScheme DynamicScheme::make(Argb seed, Variant variant, bool dark, double contrast)
{
    DynamicScheme s;
    // Alpha is forced to opaque, so seeds that differ only in alpha give the same scheme.
    s.source = Hct::fromArgb(seed | 0xFF000000u);
    s.variant = variant;
    s.dark = dark;
    s.contrast = contrast;
    s.error = TonalPalette(25.0, 84.0);
    const double hue = s.source.hue();
    const double chroma = s.source.chroma();
    switch (variant) {
    case Variant::tonalSpot:
        s.primary = TonalPalette(hue, 36.0);
        s.secondary = TonalPalette(hue, 16.0);
        s.tertiary = TonalPalette(sanitizeDegrees(hue + 60.0), 24.0);
        s.neutral = TonalPalette(hue, 6.0);
        s.neutralVariant = TonalPalette(hue, 8.0);
        break;
    case Variant::fidelity:
    case Variant::content: {
        s.primary = TonalPalette(hue, chroma);
        // Takes off 32 but never more than half: a chroma of 48 gives 24, and 80 gives 48.
        s.secondary = TonalPalette(hue, std::max(chroma - 32.0, chroma * 0.5));
        const TemperatureCache temperatures(s.source);
        const Hct tertiary = variant == Variant::fidelity ? temperatures.complement() : temperatures.analogous(3, 6)[2];
        s.tertiary = TonalPalette::fromHct(fixIfDisliked(tertiary));
        s.neutral = TonalPalette(hue, chroma / 8.0);
        s.neutralVariant = TonalPalette(hue, chroma / 8.0 + 4.0);
        break;
    }
    case Variant::monochrome:
        s.primary = s.secondary = s.tertiary = s.neutral = s.neutralVariant = TonalPalette(hue, 0.0);
        break;
    case Variant::neutral:
        s.primary = TonalPalette(hue, 12.0);
        s.secondary = TonalPalette(hue, 8.0);
        s.tertiary = TonalPalette(hue, 16.0);
        s.neutral = TonalPalette(hue, 2.0);
        s.neutralVariant = TonalPalette(hue, 2.0);
        break;
    case Variant::vibrant:
        // Asks for more chroma than sRGB can show, which yields the most vivid colour available at
        // each tone.
        s.primary = TonalPalette(hue, 200.0);
        s.secondary = TonalPalette(rotatedHue(hue, vibrantHues, vibrantSecondary), 24.0);
        s.tertiary = TonalPalette(rotatedHue(hue, vibrantHues, vibrantTertiary), 32.0);
        s.neutral = TonalPalette(hue, 10.0);
        s.neutralVariant = TonalPalette(hue, 12.0);
        break;
    case Variant::expressive:
        // The sum can pass 360 and must wrap: hue 200 becomes 440, then 80.
        s.primary = TonalPalette(sanitizeDegrees(hue + 240.0), 40.0);
        s.secondary = TonalPalette(rotatedHue(hue, expressiveHues, expressiveSecondary), 24.0);
        s.tertiary = TonalPalette(rotatedHue(hue, expressiveHues, expressiveTertiary), 32.0);
        s.neutral = TonalPalette(hue + 15.0, 8.0);
        s.neutralVariant = TonalPalette(hue + 15.0, 12.0);
        break;
    case Variant::rainbow:
        s.primary = TonalPalette(hue, 48.0);
        s.secondary = TonalPalette(hue, 16.0);
        s.tertiary = TonalPalette(sanitizeDegrees(hue + 60.0), 24.0);
        s.neutral = TonalPalette(hue, 0.0);
        s.neutralVariant = TonalPalette(hue, 0.0);
        break;
    case Variant::fruitSalad:
        // A small hue goes below zero here and wraps, so 20 becomes 330.
        s.primary = TonalPalette(sanitizeDegrees(hue - 50.0), 48.0);
        s.secondary = TonalPalette(sanitizeDegrees(hue - 50.0), 36.0);
        s.tertiary = TonalPalette(hue, 36.0);
        s.neutral = TonalPalette(hue, 10.0);
        s.neutralVariant = TonalPalette(hue, 16.0);
        break;
    }
    return s;
}

} // namespace korvel::material
