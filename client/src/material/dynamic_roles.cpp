// The Material 3 colour roles: palette, wanted tone per variant and brightness, contrast and pairing rules.

#include "material/dynamic_color.h"

#include <cmath>

// Roles name only the fields they use; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace korvel::material {
namespace {

using Polarity = ToneDeltaPair::Polarity;
using S = const DynamicScheme&;

// These accessors match the type of DynamicColor::palette, so a role can name its palette before
// any scheme exists. Each returns a reference into the scheme it is given, so the scheme must
// outlive the use of that reference.
const TonalPalette& primaryPalette(S s) { return s.primary; }
const TonalPalette& secondaryPalette(S s) { return s.secondary; }
const TonalPalette& tertiaryPalette(S s) { return s.tertiary; }
const TonalPalette& neutralPalette(S s) { return s.neutral; }
const TonalPalette& neutralVariantPalette(S s) { return s.neutralVariant; }
// The scheme sets this palette to the same hue and chroma for every variant, so the error roles
// keep their colour even when the variant is monochrome.
const TonalPalette& errorPalette(S s) { return s.error; }

// Fidelity and content keep the seed's own tone and chroma in the containers.
bool isFidelity(S s) { return s.variant == Variant::fidelity || s.variant == Variant::content; }
// In this variant the five palettes other than error have chroma 0, so their roles can be told
// apart by tone alone. That is why many roles below test for it and use a separate set of tones.
bool isMonochrome(S s) { return s.variant == Variant::monochrome; }

// From a starting tone, the nearest tone (in whole steps one way) where the palette reaches the chroma, or where
// chroma stops growing.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone)
{
    // When the starting tone already shows the wanted chroma, the search is skipped and this tone
    // is returned unchanged.
    double answer = tone;
    // Hct::from returns a colour that sRGB can show, so its chroma may be lower than the one asked
    // for. The search tries to close that gap by moving the tone.
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double peak = closest.chroma();
        // Walks one tone at a time until a colour shows enough chroma. With 24 wanted and 23.4
        // reached, a candidate of 24.5 is 0.5 away instead of 0.6, so it becomes the closest and
        // ends the loop, and its tone is the answer.
        while (closest.chroma() < chroma) {
            // The step is taken before the candidate is tested, so the answer is the tone of the
            // last candidate tried, whichever way the loop ends.
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct candidate = Hct::from(hue, chroma, answer);
            // Stops early when the chroma has begun to fall, or when the candidate is within 0.4
            // of the goal, as 23.7 is for 24. The first test is needed for a chroma that sRGB
            // cannot show at this hue, since the loop condition alone would not end the walk. An
            // equal chroma does not count as a fall.
            if (peak > candidate.chroma() || std::abs(candidate.chroma() - chroma) < 0.4) {
                break;
            }
            if (std::abs(candidate.chroma() - chroma) < std::abs(closest.chroma() - chroma)) {
                closest = candidate;
            }
            // The peak is kept apart from the closest colour, so a drop is measured against the
            // highest chroma seen, even if that candidate was not taken as closest.
            peak = std::max(peak, candidate.chroma());
        }
    }
    return answer;
}

// The signature is that of RoleRef, so a role's name can be used directly as a background or as a
// member of a pair. The scheme parameter has no name because the definition is the same for every
// scheme; only the functions stored in it read the scheme.
#define ROLE(name) const DynamicColor& name(S)
// All roles are declared before any is defined because they refer to each other: primary names
// primaryContainer in its pair, and primaryContainer names primary. These references are function
// pointers, so building one role does not build the others and the cycle does no harm.
ROLE(surface);
ROLE(surfaceDim);
ROLE(surfaceBright);
ROLE(surfaceContainerLowest);
ROLE(surfaceContainerLow);
ROLE(surfaceContainer);
ROLE(surfaceContainerHigh);
ROLE(surfaceContainerHighest);
ROLE(onSurface);
ROLE(onSurfaceVariant);
ROLE(inverseSurface);
ROLE(inverseOnSurface);
ROLE(outline);
ROLE(outlineVariant);
ROLE(shadow);
ROLE(scrim);
ROLE(surfaceTint);
ROLE(primary);
ROLE(onPrimary);
ROLE(primaryContainer);
ROLE(onPrimaryContainer);
ROLE(inversePrimary);
ROLE(secondary);
ROLE(onSecondary);
ROLE(secondaryContainer);
ROLE(onSecondaryContainer);
ROLE(tertiary);
ROLE(onTertiary);
ROLE(tertiaryContainer);
ROLE(onTertiaryContainer);
ROLE(error);
ROLE(onError);
ROLE(errorContainer);
ROLE(onErrorContainer);
ROLE(primaryFixed);
ROLE(primaryFixedDim);
ROLE(onPrimaryFixed);
ROLE(onPrimaryFixedVariant);
ROLE(secondaryFixed);
ROLE(secondaryFixedDim);
ROLE(onSecondaryFixed);
ROLE(onSecondaryFixedVariant);
ROLE(tertiaryFixed);
ROLE(tertiaryFixedDim);
ROLE(onTertiaryFixed);
ROLE(onTertiaryFixedVariant);

// Picks the surface that is hardest to contrast with: the lightest one in dark schemes and the
// darkest one in light schemes. At normal contrast that is tone 24 against 4 to 22 for the others,
// or tone 87 against 90 to 100. A light role on dark, or a dark role on light, that stands out
// here stands out on the other surfaces too. Unlike the roles, it reads the scheme to choose which
// definition to return.
const DynamicColor& highestSurface(S s) { return s.dark ? surfaceBright(s) : surfaceDim(s); }

// A role defined once, on first use.
#define DEFINE_ROLE(name, ...)                                                                                         \
    ROLE(name)                                                                                                         \
    {                                                                                                                  \
        static const DynamicColor color{__VA_ARGS__};                                                                  \
        return color;                                                                                                  \
    }

// Surfaces: fixed tones of the neutral palette, spread further apart at higher contrast.
DEFINE_ROLE(
    surface, .palette = neutralPalette, .tone = [](S s) { return s.dark ? 6.0 : 98.0; }, .isBackground = true)
DEFINE_ROLE(
    surfaceDim, .palette = neutralPalette,
    .tone =
        [](S s) {
            // The four numbers are the tones at contrast -1, 0, 0.5 and 1. In light schemes the
            // surface darkens from 87 to 75, while in dark schemes it equals the plain surface at
            // tone 6.
            return s.dark ? 6.0 : ContrastCurve{87, 87, 80, 75}.get(s.contrast);
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceBright, .palette = neutralPalette,
    .tone =
        [](S s) {
            // The mirror of surfaceDim: here the dark scheme has the curve, rising from 24 to 34,
            // and the light scheme equals the plain surface at tone 98.
            return s.dark ? ContrastCurve{24, 24, 29, 34}.get(s.contrast) : 98.0;
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceContainerLowest, .palette = neutralPalette,
    .tone =
        [](S s) {
            // The lowest container moves away from the others, down to black in dark schemes at
            // full contrast. In light schemes it is already white and has no room to move.
            return s.dark ? ContrastCurve{4, 4, 2, 0}.get(s.contrast) : 100.0;
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceContainerLow, .palette = neutralPalette,
    .tone =
        [](S s) {
            // First step of the container ladder. From here to surfaceContainerHighest the tones
            // rise in dark schemes and fall in light ones, and that order has to hold at each
            // contrast level.
            return s.dark ? ContrastCurve{10, 10, 11, 12}.get(s.contrast)
                          : ContrastCurve{96, 96, 96, 95}.get(s.contrast);
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceContainer, .palette = neutralPalette,
    .tone =
        [](S s) {
            // At full contrast the steps widen: the dark ladder goes from 10, 12, 17, 22 to 12,
            // 20, 25, 30, and the light one from 96, 94, 92, 90 to 95, 90, 85, 80.
            return s.dark ? ContrastCurve{12, 12, 16, 20}.get(s.contrast)
                          : ContrastCurve{94, 94, 92, 90}.get(s.contrast);
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceContainerHigh, .palette = neutralPalette,
    .tone =
        [](S s) {
            return s.dark ? ContrastCurve{17, 17, 21, 25}.get(s.contrast)
                          : ContrastCurve{92, 92, 88, 85}.get(s.contrast);
        },
    .isBackground = true)
DEFINE_ROLE(
    surfaceContainerHighest, .palette = neutralPalette,
    .tone =
        [](S s) {
            // These tones must stay below surfaceBright in dark schemes (22 to 30 against 24 to
            // 34) and above surfaceDim in light ones (90 to 80 against 87 to 75). Otherwise
            // highestSurface would no longer return the hardest background.
            return s.dark ? ContrastCurve{22, 22, 26, 30}.get(s.contrast)
                          : ContrastCurve{90, 90, 84, 80}.get(s.contrast);
        },
    .isBackground = true)
DEFINE_ROLE(
    onSurface, .palette = neutralPalette, .tone = [](S s) { return s.dark ? 90.0 : 10.0; },
    .background = highestSurface, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    onSurfaceVariant, .palette = neutralVariantPalette, .tone = [](S s) { return s.dark ? 80.0 : 30.0; },
    .background = highestSurface, .contrastCurve = {3, 4.5, 7, 11})
DEFINE_ROLE(
    inverseSurface, .palette = neutralPalette, .tone = [](S s) { return s.dark ? 90.0 : 20.0; })
DEFINE_ROLE(
    inverseOnSurface, .palette = neutralPalette, .tone = [](S s) { return s.dark ? 20.0 : 95.0; },
    .background = inverseSurface, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    outline, .palette = neutralVariantPalette, .tone = [](S s) { return s.dark ? 60.0 : 50.0; },
    .background = highestSurface, .contrastCurve = {1.5, 3, 4.5, 7})
DEFINE_ROLE(
    outlineVariant, .palette = neutralVariantPalette, .tone = [](S s) { return s.dark ? 30.0 : 80.0; },
    .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5})
DEFINE_ROLE(
    shadow, .palette = neutralPalette, .tone = [](S) { return 0.0; })
DEFINE_ROLE(
    scrim, .palette = neutralPalette, .tone = [](S) { return 0.0; })
DEFINE_ROLE(
    surfaceTint, .palette = primaryPalette, .tone = [](S s) { return s.dark ? 80.0 : 40.0; }, .isBackground = true)

// Accents and their containers: each pair keeps 10 tones apart, the container nearer the surface.
DEFINE_ROLE(
    primary, .palette = primaryPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 100.0 : 0.0) : (s.dark ? 80.0 : 40.0); }, .isBackground = true,
    .background = highestSurface, .contrastCurve = {3, 4.5, 7, 7},
    .toneDeltaPair = ToneDeltaPair{primaryContainer, primary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onPrimary, .palette = primaryPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 10.0 : 90.0) : (s.dark ? 20.0 : 100.0); },
    .background = primary, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    primaryContainer, .palette = primaryPalette,
    .tone =
        [](S s) {
            // The primary palette has the seed's hue and chroma in these variants, so adding the
            // seed's tone makes the container ask for the seed colour itself, in light and dark
            // schemes alike.
            if (isFidelity(s)) {
                return s.source.tone();
            }
            // Monochrome turns the usual order round, with a light container in dark schemes and a
            // dark one in light schemes. It still lies more than 10 tones from primary: 85 against
            // 100, and 25 against 0.
            return isMonochrome(s) ? (s.dark ? 85.0 : 25.0) : (s.dark ? 30.0 : 90.0);
        },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{primaryContainer, primary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onPrimaryContainer, .palette = primaryPalette,
    .tone =
        [](S s) {
            if (isFidelity(s)) {
                // The container can have any tone here, so no fixed text tone would fit and one is
                // worked out from it. On a container of tone 90 white reaches only about 1.3 to 1,
                // so 4.5 can be met only on the darker side, below about tone 43. The call reads
                // the container's wanted tone, not getTone, so it starts from the value before
                // contrast and pair rules.
                return foregroundTone(primaryContainer(s).tone(s), 4.5);
            }
            // The monochrome values are black on the light container of dark schemes and white on
            // the dark container of light schemes, following the reversed tones of
            // primaryContainer.
            return isMonochrome(s) ? (s.dark ? 0.0 : 100.0) : (s.dark ? 90.0 : 30.0);
        },
    .background = primaryContainer, .contrastCurve = {3, 4.5, 7, 11})
DEFINE_ROLE(
    inversePrimary, .palette = primaryPalette, .tone = [](S s) { return s.dark ? 40.0 : 80.0; },
    .background = inverseSurface, .contrastCurve = {3, 4.5, 7, 7})

DEFINE_ROLE(
    secondary, .palette = secondaryPalette, .tone = [](S s) { return s.dark ? 80.0 : 40.0; }, .isBackground = true,
    .background = highestSurface, .contrastCurve = {3, 4.5, 7, 7},
    .toneDeltaPair = ToneDeltaPair{secondaryContainer, secondary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onSecondary, .palette = secondaryPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 10.0 : 100.0) : (s.dark ? 20.0 : 100.0); },
    .background = secondary, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    secondaryContainer, .palette = secondaryPalette,
    .tone =
        [](S s) {
            // This is both the final tone of the ordinary variants and the point where the chroma
            // search of fidelity and content begins.
            const double initial = s.dark ? 30.0 : 90.0;
            if (isMonochrome(s)) {
                return s.dark ? 30.0 : 85.0;
            }
            if (!isFidelity(s)) {
                return initial;
            }
            // The search goes towards the middle tones, down from 90 in light schemes and up from
            // 30 in dark ones, because sRGB shows little chroma near white and black. The
            // container gives up some of its lightness or darkness to keep the palette's chroma.
            return findDesiredChromaByTone(s.secondary.hue(), s.secondary.chroma(), initial, !s.dark);
        },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{secondaryContainer, secondary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onSecondaryContainer, .palette = secondaryPalette,
    .tone =
        [](S s) {
            // Monochrome has its own text tone in light schemes, 10 instead of 30, because its
            // container is a little darker there, at 85 instead of 90.
            if (isMonochrome(s)) {
                return s.dark ? 90.0 : 10.0;
            }
            if (!isFidelity(s)) {
                return s.dark ? 90.0 : 30.0;
            }
            // The chroma search may have moved the container away from 30 or 90, so the text tone
            // is worked out from the tone it found.
            return foregroundTone(secondaryContainer(s).tone(s), 4.5);
        },
    .background = secondaryContainer, .contrastCurve = {3, 4.5, 7, 11})

DEFINE_ROLE(
    tertiary, .palette = tertiaryPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 90.0 : 25.0) : (s.dark ? 80.0 : 40.0); }, .isBackground = true,
    .background = highestSurface, .contrastCurve = {3, 4.5, 7, 7},
    .toneDeltaPair = ToneDeltaPair{tertiaryContainer, tertiary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onTertiary, .palette = tertiaryPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 10.0 : 90.0) : (s.dark ? 20.0 : 100.0); },
    .background = tertiary, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    tertiaryContainer, .palette = tertiaryPalette,
    .tone =
        [](S s) {
            // White text on tone 49 gives about 4.6 to 1, just over the 4.5 that
            // onTertiaryContainer wants at normal contrast; tone 50 would fall just short. Keep
            // this in mind when changing either role.
            if (isMonochrome(s)) {
                return s.dark ? 60.0 : 49.0;
            }
            if (!isFidelity(s)) {
                return s.dark ? 30.0 : 90.0;
            }
            // Takes the tertiary colour at the seed's tone and keeps only the tone, since the
            // palette supplies hue and chroma. A tertiary of hue 100 and chroma 40 at tone 50 is
            // lifted to 70; a colour outside the disliked range keeps its tone.
            return fixIfDisliked(s.tertiary.hct(s.source.tone())).tone();
        },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{tertiaryContainer, tertiary, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onTertiaryContainer, .palette = tertiaryPalette,
    .tone =
        [](S s) {
            // Black goes on the container of tone 60 and white on the one of tone 49, so text and
            // container lie on opposite sides in the two schemes.
            if (isMonochrome(s)) {
                return s.dark ? 0.0 : 100.0;
            }
            if (!isFidelity(s)) {
                return s.dark ? 90.0 : 30.0;
            }
            // Starts from the container's tone after any lift to 70, so the text suits the lifted
            // colour and not the seed's tone.
            return foregroundTone(tertiaryContainer(s).tone(s), 4.5);
        },
    .background = tertiaryContainer, .contrastCurve = {3, 4.5, 7, 11})

DEFINE_ROLE(
    error, .palette = errorPalette, .tone = [](S s) { return s.dark ? 80.0 : 40.0; }, .isBackground = true,
    .background = highestSurface, .contrastCurve = {3, 4.5, 7, 7},
    .toneDeltaPair = ToneDeltaPair{errorContainer, error, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onError, .palette = errorPalette, .tone = [](S s) { return s.dark ? 20.0 : 100.0; }, .background = error,
    .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    errorContainer, .palette = errorPalette, .tone = [](S s) { return s.dark ? 30.0 : 90.0; }, .isBackground = true,
    .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{errorContainer, error, 10, Polarity::nearer, false})
DEFINE_ROLE(
    onErrorContainer, .palette = errorPalette,
    .tone = [](S s) { return isMonochrome(s) ? (s.dark ? 90.0 : 10.0) : (s.dark ? 90.0 : 30.0); },
    .background = errorContainer, .contrastCurve = {3, 4.5, 7, 11})

// Fixed roles: the same tones in light and dark; the fixed pair keeps the lighter one lighter.
DEFINE_ROLE(
    primaryFixed, .palette = primaryPalette, .tone = [](S s) { return isMonochrome(s) ? 40.0 : 90.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{primaryFixed, primaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    primaryFixedDim, .palette = primaryPalette, .tone = [](S s) { return isMonochrome(s) ? 30.0 : 80.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{primaryFixed, primaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    onPrimaryFixed, .palette = primaryPalette, .tone = [](S s) { return isMonochrome(s) ? 100.0 : 10.0; },
    .background = primaryFixedDim, .secondBackground = primaryFixed, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    onPrimaryFixedVariant, .palette = primaryPalette, .tone = [](S s) { return isMonochrome(s) ? 90.0 : 30.0; },
    .background = primaryFixedDim, .secondBackground = primaryFixed, .contrastCurve = {3, 4.5, 7, 11})
DEFINE_ROLE(
    secondaryFixed, .palette = secondaryPalette, .tone = [](S s) { return isMonochrome(s) ? 80.0 : 90.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{secondaryFixed, secondaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    secondaryFixedDim, .palette = secondaryPalette, .tone = [](S s) { return isMonochrome(s) ? 70.0 : 80.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{secondaryFixed, secondaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    onSecondaryFixed, .palette = secondaryPalette, .tone = [](S) { return 10.0; }, .background = secondaryFixedDim,
    .secondBackground = secondaryFixed, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    onSecondaryFixedVariant, .palette = secondaryPalette, .tone = [](S s) { return isMonochrome(s) ? 25.0 : 30.0; },
    .background = secondaryFixedDim, .secondBackground = secondaryFixed, .contrastCurve = {3, 4.5, 7, 11})
DEFINE_ROLE(
    tertiaryFixed, .palette = tertiaryPalette, .tone = [](S s) { return isMonochrome(s) ? 40.0 : 90.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{tertiaryFixed, tertiaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    tertiaryFixedDim, .palette = tertiaryPalette, .tone = [](S s) { return isMonochrome(s) ? 30.0 : 80.0; },
    .isBackground = true, .background = highestSurface, .contrastCurve = {1, 1, 3, 4.5},
    .toneDeltaPair = ToneDeltaPair{tertiaryFixed, tertiaryFixedDim, 10, Polarity::lighter, true})
DEFINE_ROLE(
    onTertiaryFixed, .palette = tertiaryPalette, .tone = [](S s) { return isMonochrome(s) ? 100.0 : 10.0; },
    .background = tertiaryFixedDim, .secondBackground = tertiaryFixed, .contrastCurve = {4.5, 7, 11, 21})
DEFINE_ROLE(
    onTertiaryFixedVariant, .palette = tertiaryPalette, .tone = [](S s) { return isMonochrome(s) ? 90.0 : 30.0; },
    .background = tertiaryFixedDim, .secondBackground = tertiaryFixed, .contrastCurve = {3, 4.5, 7, 11})

#undef DEFINE_ROLE
#undef ROLE

} // namespace

// Callers match entries to schemeRoles by position, so a role that is added, removed or moved here
// needs the same change there, and the array size must follow in both declarations.
const std::array<RoleRef, 46>& dynamicRoles()
{
    // The entries are function pointers, so filling the list builds no role. Too many entries fail
    // to compile, but too few would leave null pointers at the end, so the size must equal the
    // number of roles. highestSurface is left out because it only selects between two roles
    // already listed.
    static const std::array<RoleRef, 46> roles = {
        primary,
        onPrimary,
        primaryContainer,
        onPrimaryContainer,
        primaryFixed,
        primaryFixedDim,
        onPrimaryFixed,
        onPrimaryFixedVariant,
        secondary,
        onSecondary,
        secondaryContainer,
        onSecondaryContainer,
        secondaryFixed,
        secondaryFixedDim,
        onSecondaryFixed,
        onSecondaryFixedVariant,
        tertiary,
        onTertiary,
        tertiaryContainer,
        onTertiaryContainer,
        tertiaryFixed,
        tertiaryFixedDim,
        onTertiaryFixed,
        onTertiaryFixedVariant,
        error,
        onError,
        errorContainer,
        onErrorContainer,
        surface,
        onSurface,
        surfaceDim,
        surfaceBright,
        surfaceContainerLowest,
        surfaceContainerLow,
        surfaceContainer,
        surfaceContainerHigh,
        surfaceContainerHighest,
        onSurfaceVariant,
        outline,
        outlineVariant,
        shadow,
        scrim,
        inverseSurface,
        inverseOnSurface,
        inversePrimary,
        surfaceTint,
    };
    return roles;
}

} // namespace korvel::material
