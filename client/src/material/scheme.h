#pragma once

// Material 3 colour schemes generated from one seed colour (dynamic colour), light or dark. Qt-free: colours are
// 0xAARRGGBB integers.

#include <array>
#include <cstdint>

namespace korvel::material {

using Argb = std::uint32_t;

// In the order of the stored scheme-variant names.
enum class Variant { tonalSpot, fidelity, monochrome, neutral, vibrant, expressive, content, rainbow, fruitSalad };

struct Scheme {
    bool dark = false;

    Argb primary = 0;
    Argb onPrimary = 0;
    Argb primaryContainer = 0;
    Argb onPrimaryContainer = 0;
    Argb primaryFixed = 0;
    Argb primaryFixedDim = 0;
    Argb onPrimaryFixed = 0;
    Argb onPrimaryFixedVariant = 0;
    Argb secondary = 0;
    Argb onSecondary = 0;
    Argb secondaryContainer = 0;
    Argb onSecondaryContainer = 0;
    Argb secondaryFixed = 0;
    Argb secondaryFixedDim = 0;
    Argb onSecondaryFixed = 0;
    Argb onSecondaryFixedVariant = 0;
    Argb tertiary = 0;
    Argb onTertiary = 0;
    Argb tertiaryContainer = 0;
    Argb onTertiaryContainer = 0;
    Argb tertiaryFixed = 0;
    Argb tertiaryFixedDim = 0;
    Argb onTertiaryFixed = 0;
    Argb onTertiaryFixedVariant = 0;
    Argb error = 0;
    Argb onError = 0;
    Argb errorContainer = 0;
    Argb onErrorContainer = 0;
    Argb surface = 0;
    Argb onSurface = 0;
    Argb surfaceDim = 0;
    Argb surfaceBright = 0;
    Argb surfaceContainerLowest = 0;
    Argb surfaceContainerLow = 0;
    Argb surfaceContainer = 0;
    Argb surfaceContainerHigh = 0;
    Argb surfaceContainerHighest = 0;
    Argb onSurfaceVariant = 0;
    Argb outline = 0;
    Argb outlineVariant = 0;
    Argb shadow = 0;
    Argb scrim = 0;
    Argb inverseSurface = 0;
    Argb onInverseSurface = 0;
    Argb inversePrimary = 0;
    Argb surfaceTint = 0;

    // The older role names stand for their base roles, so a changed surface carries them along.
    Argb background() const { return surface; }
    Argb onBackground() const { return onSurface; }

    bool operator==(const Scheme&) const = default;
};

// A role's name (as in the reference tables and style sheets) and its member.
struct SchemeRole {
    const char* name;
    Argb Scheme::*member;
};
extern const std::array<SchemeRole, 46> schemeRoles;

// contrast runs from -1 (reduced) through 0 (standard) to 1 (high). A pure function, safe on any thread; the
// fidelity and content variants cost about a millisecond, the others well under a tenth of one.
Scheme schemeFromSeed(Argb seed, Variant variant, bool dark, double contrast = 0.0);

} // namespace korvel::material
