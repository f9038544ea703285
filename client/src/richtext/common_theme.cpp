/*
 * Darkens two scheme colours on demand and keeps each result under a name, so a blend runs once
 * per object.
 */
#include "richtext/common_theme.h"

#include "ui/color_ext.h"

namespace korvel::richtext {

CommonTheme::CommonTheme(const ui::Theme& theme)
    : _secondaryContainer(theme.secondaryContainer()),
      _primaryContainer(theme.primaryContainer()),
      _dark(theme.isDark()),
      _textScale(theme.textScale())
{
}

// The key alone identifies a result: base and amount are ignored on a hit, so another colour or
// amount needs its own key.
QColor CommonTheme::cached(const QString& key, const QColor& base, double amount)
{
    const auto it = _cache.constFind(key);
    if (it != _cache.constEnd()) {
        return *it;
    }
    const QColor color = ui::color_ext::blendDarken(base, _dark, amount);
    _cache.insert(key, color);
    return color;
}

QColor CommonTheme::darken2SecondaryContainer()
{
    return cached(QStringLiteral("darken2SecondaryContainer"), _secondaryContainer, 0.2);
}

QColor CommonTheme::darken3PrimaryContainer()
{
    return cached(QStringLiteral("darken3PrimaryContainer"), _primaryContainer, 0.3);
}

} // namespace korvel::richtext
