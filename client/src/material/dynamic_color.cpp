/*
 * Chooses the tone of a colour role so that it keeps the contrast its curve asks for against its
 * background. getTone first resolves the background's own tone by calling itself, so background
 * links must end at a role without one and never form a circle. A paired role works out both tones
 * of the pair and returns its own; a single role adjusts its tone for one background, then for a
 * second if there is one. The helpers solve the contrast formula for a lighter or a darker tone,
 * with -1 meaning that none exists, and foregroundTone chooses between the two.
 */
#include "material/dynamic_color.h"

#include "material/color_math.h"

#include <algorithm>
#include <cmath>

namespace korvel::material {
namespace {

using Polarity = ToneDeltaPair::Polarity;

double roundHalfUp(double x) { return std::floor(x + 0.5); }

double ratioOfYs(double y1, double y2)
{
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    // With Y in 0..100, white on black gives 105 / 5 = 21, the highest ratio.
    return (lighter + 5.0) / (darker + 5.0);
}

// The tone above (lighter) or below (darker) that reaches the ratio, or -1 when none does.
double lighterTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double darkY = yFromLstar(tone);
    // The ratio formula solved for the lighter Y. For tone 0 and ratio 4.5, Y is 17.5, which is
    // tone 48.9, returned as about 49.3.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) {
        return -1.0;
    }
    // A little extra keeps the ratio after the colour is rounded to 8 bits.
    const double result = lstarFromY(lightY) + 0.4;
    // For tone 60 and ratio 4.5 the Y needed is about 144, beyond white, so the answer is -1.
    return result < 0 || result > 100 ? -1.0 : result;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) {
        return -1.0;
    }
    // The margin is subtracted here, away from the lighter tone. A ratio too high for this tone
    // makes darkY negative, and so the result too, which gives -1.
    const double result = lstarFromY(darkY) - 0.4;
    return result < 0 || result > 100 ? -1.0 : result;
}

// These two variants fall back to white or black when no tone reaches the ratio, so callers must
// measure the contrast they really got.
double lighterUnsafe(double tone, double ratio)
{
    const double t = lighterTone(tone, ratio);
    return t < 0.0 ? 100.0 : t;
}

double darkerUnsafe(double tone, double ratio)
{
    const double t = darkerTone(tone, ratio);
    return t < 0.0 ? 0.0 : t;
}

// Rounding comes first: 59.4 prefers a light foreground, 59.5 does not.
bool tonePrefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

} // namespace

double ratioOfTones(double a, double b)
{
    return ratioOfYs(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}

double foregroundTone(double bgTone, double ratio)
{
    const double lighter = lighterUnsafe(bgTone, ratio);
    const double darker = darkerUnsafe(bgTone, ratio);
    const double lighterRatio = ratioOfTones(lighter, bgTone);
    const double darkerRatio = ratioOfTones(darker, bgTone);
    // The preferred side wins if it reaches the ratio or does at least as well as the other. For
    // background 55 and ratio 7 neither side reaches it: white gives about 3.8 and black about
    // 5.6, so 0 is returned although 55 prefers light.
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// Straight lines between low at -1, normal at 0, medium at 0.5 and high at 1, held flat outside.
// With normal 4.5 and medium 7, contrast 0.25 gives 5.75.
double ContrastCurve::get(double contrast) const
{
    if (contrast <= -1.0) {
        return low;
    }
    if (contrast < 0.0) {
        return low + (normal - low) * (contrast + 1.0);
    }
    if (contrast < 0.5) {
        return normal + (medium - normal) * (contrast / 0.5);
    }
    if (contrast < 1.0) {
        return medium + (high - medium) * ((contrast - 0.5) / 0.5);
    }
    return high;
}

double DynamicColor::getTone(const DynamicScheme& s) const
{
    // Below zero the tones are recomputed even where they already meet the ratio; otherwise the
    // lower contrast would change nothing.
    const bool decreasingContrast = s.contrast < 0;
    if (toneDeltaPair) {
        const ToneDeltaPair& pair = *toneDeltaPair;
        const double bgTone = background(s).getTone(s);
        // The nearer role is the one whose tone stays closer to the background. Unless the
        // polarity says nearer, role A takes that place in a light scheme and role B in a dark
        // one.
        const bool aIsNearer = pair.polarity == Polarity::nearer || !s.dark;
        const DynamicColor& nearer = aIsNearer ? pair.roleA(s) : pair.roleB(s);
        const DynamicColor& farther = aIsNearer ? pair.roleB(s) : pair.roleA(s);
        const double delta = pair.delta;
        // Tones move up from the background in a dark scheme and down in a light one; multiplying
        // a difference by this makes a correct gap positive in both.
        const double expansion = s.dark ? 1.0 : -1.0;
        const double nContrast = nearer.contrastCurve.get(s.contrast);
        const double fContrast = farther.contrastCurve.get(s.contrast);

        const double nInitial = nearer.tone(s);
        double nTone = ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
        const double fInitial = farther.tone(s);
        double fTone = ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
        if (decreasingContrast) {
            nTone = foregroundTone(bgTone, nContrast);
            fTone = foregroundTone(bgTone, fContrast);
        }
        // Keep the pair delta apart: move the farther one first, then the nearer one.
        if ((fTone - nTone) * expansion < delta) {
            // In a dark scheme with delta 15, nearer 90 and farther 92: the farther one stops at
            // 100, a gap of only 10, so the nearer one drops to 85.
            fTone = std::clamp(nTone + delta * expansion, 0.0, 100.0);
            if ((fTone - nTone) * expansion < delta) {
                nTone = std::clamp(fTone - delta * expansion, 0.0, 100.0);
            }
        }
        // Tones 50 to 59 contrast poorly with both black and white text.
        if (50 <= nTone && nTone < 60) {
            // Both leave the range in the direction of expansion, and the farther tone moves only
            // if the gap would shrink: 55 and 65 with delta 10 become 60 and 70 in a dark scheme.
            if (expansion > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansion);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansion);
            }
        } else if (50 <= fTone && fTone < 60) {
            // Here only the farther tone is in the range. A pair that stays together moves as a
            // whole; otherwise the nearer tone is left where it is.
            if (pair.stayTogether) {
                if (expansion > 0) {
                    nTone = 60;
                    fTone = std::max(fTone, nTone + delta * expansion);
                } else {
                    nTone = 49;
                    fTone = std::min(fTone, nTone + delta * expansion);
                }
            } else {
                fTone = expansion > 0 ? 60 : 49;
            }
        }
        // The share is chosen by address, so roleA and roleB must refer to the role objects
        // themselves and not to copies.
        return this == &nearer ? nTone : fTone;
    }

    double answer = tone(s);
    if (!background) {
        return answer;
    }
    const double bgTone = background(s).getTone(s);
    const double desired = contrastCurve.get(s.contrast);
    if (ratioOfTones(bgTone, answer) < desired || decreasingContrast) {
        answer = foregroundTone(bgTone, desired);
    }
    // A background leaves the same range, going to 49 if that still meets the ratio and to 60
    // otherwise.
    if (isBackground && 50 <= answer && answer < 60) {
        answer = ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    }
    if (!secondBackground) {
        return answer;
    }
    // Readable on both backgrounds: keep the tone when it is, else the nearest tone above or below both.
    const double bgTone1 = bgTone;
    const double bgTone2 = secondBackground(s).getTone(s);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (ratioOfTones(upper, answer) >= desired && ratioOfTones(lower, answer) >= desired) {
        return answer;
    }
    // A lighter tone has to clear the lighter background and a darker tone the darker one; the
    // other background is then cleared as well.
    const double lightOption = lighterTone(upper, desired);
    const double darkOption = darkerTone(lower, desired);
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2)) {
        return lightOption < 0 ? 100 : lightOption;
    }
    // With exactly one side reachable that side is used. With both, the dark one wins; with
    // neither, the result is 0.
    const int available = (lightOption != -1 ? 1 : 0) + (darkOption != -1 ? 1 : 0);
    if (available == 1) {
        return lightOption != -1 ? lightOption : darkOption;
    }
    return darkOption < 0 ? 0 : darkOption;
}

} // namespace korvel::material
