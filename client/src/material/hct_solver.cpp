/*
 * Turns hue, chroma and tone into a packed colour. solveHct sends greys and the extreme tones
 * straight to argbFromLstar; for the rest it fixes a luminance y, tries findResultByJ, and falls
 * back to bisectToLimit only when that returns none. Both searches work on linear RGB scaled
 * 0..100 and share the matrices of tables(), which are built for the standard viewing conditions,
 * so results hold for those conditions alone.
 */
#include "material/color_math.h"
#include "material/hct.h"
#include "material/viewing_conditions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

// Solving HCT to sRGB: first Newton steps on J for a colour of exactly that hue and chroma; when sRGB cannot hold
// that chroma, a bisection along the edges of the sRGB cube's slice of equal luminance finds the colour of that
// hue on the gamut's boundary.

namespace korvel::material {
namespace {

using Matrix = std::array<Vec3, 3>;

// The middle row must stay equal to yFromLinrgb: hues come from this matrix and luminance from
// that vector, and both must describe the same RGB space.
constexpr Matrix srgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr Vec3 yFromLinrgb = {0.2126, 0.7152, 0.0722};

// In a product a * b applied to a column vector, b acts first.
Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return out;
}

// Cofactor inverse. Taking rows from j and columns from i does the transposition, and the cyclic
// indices carry the sign: for i = 0, j = 1 the term is m[2][1] * m[0][2] - m[2][2] * m[0][1],
// already negated. The matrix must not be singular, as det is the divisor.
Matrix inverse(const Matrix& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            out[i][j] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
    return out;
}

struct Tables {
    Matrix scaledDiscountFromLinrgb{};
    Matrix linrgbFromScaledDiscount{};
    // Linear values (0..100) halfway between neighbouring 8-bit sRGB values.
    std::array<double, 255> criticalPlanes{};

    Tables()
    {
        const ViewingConditions& vc = ViewingConditions::standard();
        Matrix discount{};
        for (int i = 0; i < 3; ++i) {
            discount[i][i] = vc.rgbD[i] * vc.fl / 100.0;
        }
        // Read from the right: linear RGB to XYZ, to cone responses, then the discount. fl / 100
        // is folded into the discount, so chromaticAdaptation and its inverse need no scaling of
        // their own.
        scaledDiscountFromLinrgb = product(discount, product(cam16FromXyz, srgbToXyz));
        linrgbFromScaledDiscount = inverse(scaledDiscountFromLinrgb);
        for (int i = 0; i < 255; ++i) {
            // Plane i separates the 8-bit values i and i + 1. For i = 0, 0.5 / 255 = 0.00196 takes
            // the linear branch and gives about 0.0152.
            const double normalized = (i + 0.5) / 255.0;
            criticalPlanes[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                                          : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
    }
};

const Tables& tables()
{
    // Built on the first call, so it does not depend on the initialisation order of statics in
    // other translation units.
    static const Tables t;
    return t;
}

// The four added turns keep fmod's argument positive for the angle differences formed here, so the
// result lies in 0..2 pi.
double sanitizeRadians(double angle) { return std::fmod(angle + std::numbers::pi * 8, std::numbers::pi * 2); }

// Left unrounded on the 0..255 scale, so that bisectToLimit can tell on which side of a critical
// plane a value lies.
double trueDelinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

double signum(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }

// The sign is split off because a negative base with a fractional exponent gives NaN. The
// magnitude of the result stays below 400.
double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    // Solves 400 * af / (af + 27.13) for af. A magnitude above 400 would make the quotient
    // negative, and max turns that into 0 before the power is taken.
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The hue is in radians from -pi to pi, while the target hue runs from 0 to 2 pi; compare them
// only through areInCyclicOrder, which ignores whole turns.
double hueOf(const Vec3& linrgb)
{
    const Vec3 scaled = multiply(linrgb, tables().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when turning upwards from a meets b before c. With a = 6.0, b = 0.2, c = 1.0 the distances
// are about 0.48 and 1.28, so it holds across the wrap. It is false when a and c coincide.
bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The point where the line through source and target reaches the given coordinate on axis; the two
// must differ there, or t divides by zero.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the twelve edges of the RGB cube, cut by the plane of luminance y; none when it misses the cube.
std::optional<Vec3> nthVertex(double y, int n)
{
    const auto [kR, kG, kB] = yFromLinrgb;
    // n / 4 picks the channel solved for and n % 4 the corner of the other two. For y = 50, n = 0
    // needs red = 50 / 0.2126 = 235 and misses the cube, while n = 4 gives green = 69.9 and a
    // vertex.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    Vec3 v{};
    if (n < 4) {
        v = {(y - coordA * kG - coordB * kB) / kR, coordA, coordB};
        return isBounded(v[0]) ? std::optional(v) : std::nullopt;
    }
    if (n < 8) {
        v = {coordB, (y - coordB * kR - coordA * kB) / kG, coordA};
        return isBounded(v[1]) ? std::optional(v) : std::nullopt;
    }
    v = {coordA, coordB, (y - coordA * kR - coordB * kG) / kB};
    return isBounded(v[2]) ? std::optional(v) : std::nullopt;
}

// The two vertices of the luminance slice whose hues enclose the target hue.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0;
    double rightHue = 0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = nthVertex(y, n);
        if (!mid) {
            continue;
        }
        const double midHue = hueOf(*mid);
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first vertex both ends coincide and areInCyclicOrder would reject everything,
        // so the second one cuts the circle unconditionally. From then on only vertices inside the
        // current arc can narrow it.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Narrows the segment one channel at a time until its ends lie between neighbouring critical
// planes, then takes the midpoint. Both ends have luminance y, and luminance is linear in RGB, so
// each interpolated point keeps it.
Vec3 bisectToLimit(double y, double targetHue)
{
    const auto& planes = tables().criticalPlanes;
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        // No plane of this axis crosses the segment, and setCoordinate would divide by zero.
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane = 0;
        int rPlane = 0;
        if (left[axis] < right[axis]) {
            // Rounding outwards puts both plane indices at or beyond the ends. They can be -1 or
            // 255, outside the table, but only planes strictly between them are looked up.
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The gap is at most 256 planes, so eight halvings bring it down to 1.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, planes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return lerpPoint(left, 0.5, right);
}

// Newton's method on J for the exact hue and chroma; none when that colour lies outside sRGB.
std::optional<Argb> findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    // Only a starting guess: y = 25 starts at J = 55.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jNormalized = j / 100.0;
        // At zero chroma or J the colour is treated as grey, which also avoids dividing by zero.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // gamma is the distance from grey in the a-b plane; cosine and sine then place the colour
        // at the exact hue, so J is the only unknown.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, tables().linrgbFromScaledDiscount);
        // A negative channel ends the search at once, on whichever pass it appears; solveHct then
        // bisects.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return std::nullopt;
        }
        const double fnj = yFromLinrgb[0] * linrgb[0] + yFromLinrgb[1] * linrgb[1] + yFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return std::nullopt;
        }
        // The fifth pass is accepted whatever error remains. The upper bound is tested only here,
        // so earlier passes may overshoot, and 100.01 leaves room for rounding at full channels.
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return std::nullopt;
            }
            return argbFromLinrgb(linrgb);
        }
        // 2 * fnj / j is an approximation of the derivative of fnj over j.
        j -= (fnj - y) * j / (2.0 * fnj);
    }
    return std::nullopt;
}

} // namespace

Argb solveHct(double hue, double chroma, double tone)
{
    // Hue has no visible effect here. Leaving these tones out also keeps y strictly between black
    // and white, where J does not start at 0 and the plane cuts the cube in a proper slice.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        return argbFromLstar(tone);
    }
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * std::numbers::pi;
    const double y = yFromLstar(tone);
    if (const std::optional<Argb> exact = findResultByJ(hueRadians, chroma, y)) {
        return *exact;
    }
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace korvel::material
