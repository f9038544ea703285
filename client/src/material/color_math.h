#pragma once

// sRGB, linear RGB, XYZ, L*a*b* and L* conversions on 0xAARRGGBB colours (D65 white).

#include "material/scheme.h"

#include <array>

namespace korvel::material {

using Vec3 = std::array<double, 3>;

inline constexpr Vec3 whitePointD65 = {95.047, 100.0, 108.883};

constexpr int redOf(Argb argb) { return static_cast<int>((argb >> 16) & 0xFF); }
constexpr int greenOf(Argb argb) { return static_cast<int>((argb >> 8) & 0xFF); }
constexpr int blueOf(Argb argb) { return static_cast<int>(argb & 0xFF); }
constexpr Argb argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<Argb>(r & 0xFF) << 16) | (static_cast<Argb>(g & 0xFF) << 8)
           | static_cast<Argb>(b & 0xFF);
}

// An 8-bit channel to linear light in 0..100, and back (rounded, clamped to 0..255).
double linearized(int channel);
int delinearized(double linear);
Argb argbFromLinrgb(const Vec3& linrgb);

Vec3 xyzFromArgb(Argb argb);
Vec3 labFromArgb(Argb argb);

// L* (0..100) to relative luminance Y (0..100) and back.
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);

double sanitizeDegrees(double degrees);
// 1 when the shorter way from one hue to another is increasing, else -1.
double rotationDirection(double from, double to);
// The shorter angle between two hues, 0..180.
double differenceDegrees(double a, double b);

Vec3 multiply(const Vec3& row, const std::array<Vec3, 3>& matrix);

} // namespace korvel::material
