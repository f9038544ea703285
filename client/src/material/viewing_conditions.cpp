/*
 * Derives from white point, luminance, background and surround the constants that the colour
 * conversions reuse, so they are computed once per set of conditions. standard() builds its set on
 * first use and hands out the same object afterwards.
 */
#include "material/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel::material {
namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }
} // namespace

ViewingConditions ViewingConditions::make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                          double surround, bool discountingIlluminant)
{
    // Keeps n above 0; otherwise nbb would divide by zero.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const Vec3 rgbW = multiply(whitePoint, cam16FromXyz);
    const double f = 0.8 + surround / 10.0;
    // Two linear stretches meeting at f = 0.9: surround 0, 1 and 2 give c = 0.525, 0.59 and 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    for (int i = 0; i < 3; ++i) {
        // d = 1 scales the white's cone response fully to 100, d = 0 leaves it unchanged.
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    }
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.fLRoot = std::pow(vc.fl, 0.25);
    vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // White's own achromatic response, the reference against which findResultByJ scales J.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard()
{
    static const ViewingConditions vc =
        make(whitePointD65, 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

} // namespace korvel::material
