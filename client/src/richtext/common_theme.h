#pragma once

// Colours derived from the current scheme, computed once per theme build and cached by name, and the text scale
// that the size helpers read. A new theme build makes a new CommonTheme.

#include "ui/theme.h"

#include <QColor>
#include <QHash>
#include <QString>

namespace korvel::richtext {

class CommonTheme {
public:
    explicit CommonTheme(const ui::Theme& theme);

    double textScaleFactor() const { return _textScale; }

    // The secondary container 20 % of the way to black (light) or white (dark).
    QColor darken2SecondaryContainer();
    // The primary container 30 % of the way to black (light) or white (dark).
    QColor darken3PrimaryContainer();

private:
    QColor cached(const QString& key, const QColor& base, double amount);

    QColor _secondaryContainer;
    QColor _primaryContainer;
    bool _dark;
    double _textScale;
    QHash<QString, QColor> _cache;
};

} // namespace korvel::richtext
