#pragma once

// Text heights for the current text scale, so list rows can take fixed heights: each style's height is laid out
// once per theme build and then read from the cache. A new theme build (another text scale) makes a new Measure.

#include "ui/theme.h"

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>

namespace korvel::richtext {

class Measure {
public:
    // The theme's fonts at its text scale.
    explicit Measure(const ui::Theme& theme);

    double textScaleFactor() const { return _textScale; }

    // The size of the text laid out in the font without a width limit, left to right, in at most maxLines lines
    // (0: no limit).
    QSizeF computeTextSize(const QString& text, const QFont& font, int maxLines = 0);

    double bodySmallHeight();
    double bodyMediumHeight();
    double titleSmallHeight();
    double titleMediumHeight();
    double labelSmallHeight();

    // Text layouts made so far.
    int layoutCount() const { return _layouts; }

private:
    double heightOf(const QString& key, ui::TextRole role);

    QHash<ui::TextRole, QFont> _fonts;
    double _textScale;
    QHash<QString, double> _cache;
    int _layouts = 0;
};

} // namespace korvel::richtext
