/*
 * Works out a header shade dark enough for white text by lowering the seed's lightness until its
 * relative luminance is low enough, and decides from the same luminance when a control needs a
 * light foreground.
 */
#include "pages/account/auth_page_colors.h"

#include <algorithm>
#include <cmath>

namespace korvel::account {
namespace {

// Undoes the sRGB gamma of one channel in 0 to 1, since luminance weights apply to linear light.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

} // namespace

double relativeLuminance(const QColor& color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

bool needsLightForeground(const QColor& color) { return relativeLuminance(color) < 0.45; }

QColor authHeaderBackground(const QColor& seed, bool dark)
{
    const QColor hsl = seed.toHsl();
    // A grey has no hue; Qt reports -1.
    const double hue = std::max(0.0, static_cast<double>(hsl.hslHueF()));
    // A grey seed has hue 0 by now, so this floor turns it into a dark red.
    const double saturation = std::max(static_cast<double>(hsl.hslSaturationF()), 0.55);
    double lightness = dark ? 0.22 : 0.26;
    QColor color =
        QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(lightness));
    // Floating steps: compare with a little slack so 0.12 itself still stops the loop.
    while (relativeLuminance(color) > 0.18 && lightness > 0.12 + 1e-9) {
        // Pure yellow in light mode starts at 0.26 with luminance about 0.216; one step to 0.23
        // gives about 0.166 and ends the loop.
        lightness -= 0.03;
        color =
            QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(lightness));
    }
    return color;
}

} // namespace korvel::account
