/*
 * Computes hue, chroma and lightness from a colour in one pass: XYZ to cone responses, each
 * compressed, then combined into two opponent axes (a, b) whose angle is the hue and whose length
 * feeds the chroma.
 */
#include "material/cam16.h"

#include "material/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace korvel::material {

Cam16 Cam16::fromArgb(Argb argb)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    const Vec3 cone = multiply(xyzFromArgb(argb), cam16FromXyz);
    Vec3 adapted{};
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        // The power is taken of the absolute value, since a negative base with a fractional
        // exponent gives NaN; the next line puts the sign back.
        const double af = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        adapted[i] = (discounted < 0 ? -1.0 : discounted > 0 ? 1.0 : 0.0) * 400.0 * af / (af + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    // atan2 answers in -180..180, so the negative half is moved up by a turn.
    if (hue < 0) {
        hue += 360.0;
    } else if (hue >= 360.0) {
        hue -= 360.0;
    }
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // For black a, b and u are all 0; the added 0.305 keeps the division defined and the chroma
    // comes out 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

} // namespace korvel::material
