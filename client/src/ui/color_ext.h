#pragma once

// Colour and text-style helpers for the screens.

#include "enum/enum.h"
#include "material/scheme.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace korvel::ui {

namespace color_ext {

// The colour with its alpha replaced (not multiplied) by the named share of 255.
QColor opacity0(const QColor& c);
QColor opacity10(const QColor& c); // 15 of 255, not 26
QColor opacity15(const QColor& c);
QColor opacity30(const QColor& c);
QColor opacity38(const QColor& c);
QColor opacity50(const QColor& c);
QColor opacity60(const QColor& c);
QColor opacity80(const QColor& c);
// The colour with its alpha replaced by alpha, 0 to 1.
QColor withAlphaF(QColor c, double alpha);
// The colour with its alpha multiplied by factor, 0 to 1.
QColor scaleAlpha(QColor c, double factor);

// HSL lightness lowered by amount/100; below 1 unchanged, above 100 opaque black.
QColor darken(const QColor& c, int amount = 10);
// Linear blend from a towards b by t (0 gives a, 1 gives b) in every channel, alpha included.
QColor blend(const QColor& a, const QColor& b, double t);
// Linear blend by t towards white on a dark theme, towards black on a light one.
QColor blendDarken(const QColor& c, bool darkTheme, double t);
// WCAG relative luminance, 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& c);
// The WCAG contrast ratio of two colours, 1 to 21; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);
// "#RRGGBB", upper-case, alpha left out.
QString hex(const QColor& c);

// Pure black for a dark theme: when on, a copy with an opaque black surface and the surface container darkened by
// 5; unchanged when off.
material::Scheme toPureBlack(const material::Scheme& scheme, bool on);
// The secondary container blended by 0.2 and the primary container by 0.3 with blendDarken in the scheme's
// brightness, for the dashboard's pills and cards.
QColor darken2SecondaryContainer(const material::Scheme& scheme);
QColor darken3PrimaryContainer(const material::Scheme& scheme);

} // namespace color_ext

// The colour a log level is shown in; none for info (the view's default text colour).
std::optional<QColor> logLevelColor(LogLevel level);

// A text style: font plus an optional colour (none: the widget's default).
struct TextStyle {
    QFont font;
    std::optional<QColor> color;

    TextStyle toLight() const;    // colour at opacity80
    TextStyle toLighter() const;  // colour at opacity60
    TextStyle toSoftBold() const; // weight 500
    TextStyle toBold() const;     // weight 700
    TextStyle adjustSize() const; // font size + 1
    TextStyle toJetBrainsMono() const;
};

} // namespace korvel::ui
