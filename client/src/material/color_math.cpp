/*
 * Converts colours between 8-bit sRGB, linear light, XYZ, L*a*b* and L*, and does arithmetic on
 * hue angles. Colours go through linearized and the matrix to XYZ, and labF turns XYZ into the
 * perceptual scales; yFromLstar and delinearized lead back for greys. Linear light, XYZ and L* are
 * on a scale of 100, not 1.
 */
#include "material/color_math.h"

#include <algorithm>
#include <cmath>

namespace korvel::material {
namespace {
// The middle row gives Y. Its weights add up to 1, so white has Y 100 and a grey's Y equals its
// linear channel value.
constexpr std::array<Vec3, 3> srgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr double labEpsilon = 216.0 / 24389.0;
constexpr double labKappa = 24389.0 / 27.0;

// The two branches meet at the limit: labKappa * labEpsilon is 8, and (8 + 16) / 116 equals the
// cube root, 6/29.
double labF(double t) { return t > labEpsilon ? std::cbrt(t) : (labKappa * t + 16.0) / 116.0; }

double labInvf(double ft)
{
    const double ft3 = ft * ft * ft;
    // The cube is t itself on the upper branch, so it is compared with the same limit as in labF.
    return ft3 > labEpsilon ? ft3 : (116.0 * ft - 16.0) / labKappa;
}
} // namespace

Vec3 multiply(const Vec3& row, const std::array<Vec3, 3>& m)
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double linearized(int channel)
{
    const double normalized = channel / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    // Linear 50 becomes 0.5, encodes to about 0.735, and gives channel 188.
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // Halves round up, as the reference tables were made.
    return std::clamp(static_cast<int>(std::floor(encoded * 255.0 + 0.5)), 0, 255);
}

Argb argbFromLinrgb(const Vec3& linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 xyzFromArgb(Argb argb)
{
    return multiply({linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))}, srgbToXyz);
}

Vec3 labFromArgb(Argb argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / whitePointD65[0]);
    const double fy = labF(xyz[1] / whitePointD65[1]);
    const double fz = labF(xyz[2] / whitePointD65[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }
double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

Argb argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input: -330 stays -330 and then becomes 30.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// Expects both hues within one turn: for 350 and 20, 180 - |330 - 180| is 30.
double differenceDegrees(double a, double b) { return 180.0 - std::abs(std::abs(a - b) - 180.0); }

// Equal hues and hues exactly 180 apart both count as increasing.
double rotationDirection(double from, double to) { return sanitizeDegrees(to - from) <= 180.0 ? 1.0 : -1.0; }

} // namespace korvel::material
