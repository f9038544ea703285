#pragma once

// The colours of the sign-in screens' mobile header: a dark shade of the theme's seed that white text stays
// readable on, and which foreground a control on it takes.

#include <QColor>

namespace korvel::account {

// The seed's hue, saturation at least 0.55, darkened from 0.22 (dark) or 0.26 (light) lightness in steps of 0.03
// until its relative luminance is at most 0.18 (or the lightness reaches 0.12).
QColor authHeaderBackground(const QColor& seed, bool dark);
// WCAG relative luminance of an opaque colour.
double relativeLuminance(const QColor& color);
// Below 0.45 luminance: white foreground, else the theme's primary.
bool needsLightForeground(const QColor& color);

} // namespace korvel::account
