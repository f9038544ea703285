#pragma once

// A colour role: which palette it takes its tone from, the tone it wants, and the contrast it must keep against
// its background (grown with the scheme's contrast level); pairs of roles keep a tone distance between them.

#include "material/dynamic_scheme.h"

#include <optional>

namespace korvel::material {

struct ContrastCurve {
    double low = 0;    // at contrast -1
    double normal = 0; // at 0
    double medium = 0; // at 0.5
    double high = 0;   // at 1

    double get(double contrast) const;
};

struct DynamicColor;
using RoleRef = const DynamicColor& (*)(const DynamicScheme&);

struct ToneDeltaPair {
    enum class Polarity { nearer, lighter }; // which of the pair sits nearer its background
    RoleRef roleA = nullptr;
    RoleRef roleB = nullptr;
    double delta = 0;
    Polarity polarity = Polarity::nearer;
    bool stayTogether = false;
};

struct DynamicColor {
    const TonalPalette& (*palette)(const DynamicScheme&) = nullptr;
    double (*tone)(const DynamicScheme&) = nullptr;
    bool isBackground = false;
    RoleRef background = nullptr;
    RoleRef secondBackground = nullptr;
    ContrastCurve contrastCurve{};
    std::optional<ToneDeltaPair> toneDeltaPair;

    double getTone(const DynamicScheme& s) const;
    Argb argb(const DynamicScheme& s) const { return palette(s).tone(getTone(s)); }
};

// The colour roles of a scheme, in the order of schemeRoles.
const std::array<RoleRef, 46>& dynamicRoles();

// A tone on the side of bgTone that reaches ratio, or comes nearest to it.
double foregroundTone(double bgTone, double ratio);
// WCAG contrast ratio of two tones.
double ratioOfTones(double a, double b);

} // namespace korvel::material
