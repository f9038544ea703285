#include "ui/color_ext.h"

#include <algorithm>

namespace korvel {
namespace color_ext {
namespace {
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

QColor darken(const QColor& c, int amount)
{
    if (amount < 1) {
        return c;
    }
    if (amount > 100) {
        return QColor(0, 0, 0);
    }
    const QColor hsl = c.toHsl();
    const double lightness = std::clamp(hsl.lightnessF() - amount / 100.0, 0.0, 1.0);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
    return out.toRgb();
}

QColor blendDarken(const QColor& c, bool darkTheme, double t)
{
    const QColor target = darkTheme ? QColor(255, 255, 255) : QColor(0, 0, 0);
    auto lerp = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(lerp(c.red(), target.red()), lerp(c.green(), target.green()), lerp(c.blue(), target.blue()),
                  lerp(c.alpha(), target.alpha()));
}

QString hex(const QColor& c)
{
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
        return std::nullopt;
    case LogLevel::warning:
        return color_ext::darken(QColor::fromRgba(0xFFFFAB40));  // orange accent
    case LogLevel::error:
        return QColor::fromRgba(0xFFFF5252);  // red accent
    case LogLevel::silent:
        return QColor::fromRgba(0xFF616161);
    }
    return std::nullopt;
}

TextStyle TextStyle::toLight() const
{
    TextStyle s = *this;
    if (s.color) {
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
    s.font.setPointSizeF(s.font.pointSizeF() + 1);
    return s;
}

TextStyle TextStyle::toJetBrainsMono() const
{
    TextStyle s = *this;
    s.font.setFamily(QStringLiteral("JetBrainsMono"));
    return s;
}

} // namespace korvel
