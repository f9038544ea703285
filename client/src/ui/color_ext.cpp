/*
 * Colour arithmetic for the theme and text styles: alpha, darkening, blending, contrast and a few
 * derived scheme colours. The functions hold no state and return new values, leaving their
 * arguments as they were. blend() is the base of blendDarken() and the two container colours,
 * while darken() works on HSL lightness instead; the TextStyle methods build on the opacity
 * functions.
 */
#include "ui/color_ext.h"

#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace color_ext {
namespace {
// Replaces the alpha, whatever it was: opacity60() of a colour with alpha 100 gives 153.
QColor withAlpha(const QColor& c, int alpha)
{
    QColor out = c;
    out.setAlpha(alpha);
    return out;
}
} // namespace

QColor opacity0(const QColor& c) { return withAlpha(c, 0); }
QColor opacity10(const QColor& c) { return withAlpha(c, 15); }
QColor opacity15(const QColor& c) { return withAlpha(c, 38); }
QColor opacity30(const QColor& c) { return withAlpha(c, 77); }
QColor opacity38(const QColor& c) { return withAlpha(c, 97); }
QColor opacity50(const QColor& c) { return withAlpha(c, 128); }
QColor opacity60(const QColor& c) { return withAlpha(c, 153); }
QColor opacity80(const QColor& c) { return withAlpha(c, 204); }

QColor withAlphaF(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Multiplies the alpha it finds: 0.5 on an alpha of 0.8 gives 0.4. The clamp means it can never
// make a colour more opaque.
QColor scaleAlpha(QColor c, double factor)
{
    c.setAlphaF(static_cast<float>(std::clamp(factor, 0.0, 1.0) * c.alphaF()));
    return c;
}

QColor darken(const QColor& c, int amount)
{
    if (amount < 1) {
        return c;
    }
    if (amount > 100) {
        return QColor(0, 0, 0);
    }
    const QColor hsl = c.toHsl();
    // The amount is taken off in points, not as a share: 10 turns a lightness of 0.60 into 0.50,
    // and anything under 0.10 into black.
    const double lightness = std::clamp(hsl.lightnessF() - amount / 100.0, 0.0, 1.0);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
    return out.toRgb();
}

QColor blend(const QColor& a, const QColor& b, double t)
{
    // Clamped, so a t outside 0..1 cannot make an invalid colour.
    if (!std::isfinite(t)) {
        return a;
    }
    // Each channel moves on its own, alpha included: from 100 to 200 at 0.25 gives 125.
    auto lerp = [t](int from, int to) {
        return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
    };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// Goes towards white in the dark theme, so the result is lighter there. Both ends are opaque, so a
// translucent colour gains alpha: 128 at 0.2 becomes 153.
QColor blendDarken(const QColor& c, bool darkTheme, double t)
{
    return blend(c, darkTheme ? QColor(255, 255, 255) : QColor(0, 0, 0), t);
}

// The WCAG relative luminance, from 0 for black to 1 for white. Alpha plays no part.
double relativeLuminance(const QColor& c)
{
    auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = color_ext::relativeLuminance(a);
    const double lb = color_ext::relativeLuminance(b);
    // The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal
    // colours 1; the 0.05 also keeps the divisor above 0.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Does not look at scheme.dark; the caller decides when it applies. Roles other than these two
// stay as they were.
material::Scheme toPureBlack(const material::Scheme& scheme, bool on)
{
    if (!on) {
        return scheme;
    }
    material::Scheme out = scheme;
    out.surface = 0xFF000000u;
    out.surfaceContainer = darken(QColor::fromRgba(scheme.surfaceContainer), 5).rgba();
    return out;
}

QColor darken2SecondaryContainer(const material::Scheme& scheme)
{
    return blendDarken(QColor::fromRgba(scheme.secondaryContainer), scheme.dark, 0.2);
}

QColor darken3PrimaryContainer(const material::Scheme& scheme)
{
    return blendDarken(QColor::fromRgba(scheme.primaryContainer), scheme.dark, 0.3);
}

QString hex(const QColor& c)
{
    // Alpha is left out. Two digits with zero padding keep the length at seven: a channel of 10
    // becomes 0A.
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace color_ext

std::optional<QColor> logLevelColor(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QColor::fromRgba(0xFFBDBDBD);
    case LogLevel::info:
        // None means the level has no colour of its own.
        return std::nullopt;
    case LogLevel::warning:
        return color_ext::darken(QColor::fromRgba(0xFFFFAB40)); // orange accent
    case LogLevel::error:
        return QColor::fromRgba(0xFFFF5252); // red accent
    case LogLevel::silent:
        return QColor::fromRgba(0xFF616161);
    }
    return std::nullopt;
}

TextStyle TextStyle::toLight() const
{
    TextStyle s = *this;
    if (s.color) {
        // Sets the alpha rather than scaling it, so toLight().toLighter() ends at 153, the same as
        // toLighter() alone. A style without a colour stays without one.
        s.color = color_ext::opacity80(*s.color);
    }
    return s;
}

TextStyle TextStyle::toLighter() const
{
    TextStyle s = *this;
    if (s.color) {
        s.color = color_ext::opacity60(*s.color);
    }
    return s;
}

TextStyle TextStyle::toSoftBold() const
{
    TextStyle s = *this;
    s.font.setWeight(QFont::Medium);
    return s;
}

TextStyle TextStyle::toBold() const
{
    TextStyle s = *this;
    s.font.setWeight(QFont::Bold);
    return s;
}

TextStyle TextStyle::adjustSize() const
{
    TextStyle s = *this;
    // Needs a font sized in points: pointSizeF() is -1 for one sized in pixels.
    s.font.setPointSizeF(s.font.pointSizeF() + 1);
    return s;
}

TextStyle TextStyle::toJetBrainsMono() const
{
    TextStyle s = *this;
    // Changes the family alone; Qt substitutes another font where this one is not available.
    s.font.setFamily(QStringLiteral("JetBrainsMono"));
    return s;
}

} // namespace korvel::ui
