/*
 * Measures text by laying it out without a widget. The height getters go through heightOf, which
 * lays out one letter in a font stored by the constructor and caches the height, while a direct
 * call of computeTextSize makes a new layout each time.
 */
#include "richtext/measure.h"

#include <QTextLayout>

namespace korvel::richtext {

Measure::Measure(const ui::Theme& theme) : _textScale(theme.textScale())
{
    // A role used by heightOf has to be listed here: _fonts.value silently gives a default QFont
    // for a missing one.
    for (ui::TextRole role : {ui::TextRole::bodySmall, ui::TextRole::bodyMedium, ui::TextRole::titleSmall,
                              ui::TextRole::titleMedium, ui::TextRole::labelSmall}) {
        _fonts.insert(role, theme.font(role));
    }
}

QSizeF Measure::computeTextSize(const QString& text, const QFont& font, int maxLines)
{
    ++_layouts;
    QString lines = text;
    // QTextLayout starts a new line at a line separator but not at a line feed.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QSizeF size;
    for (int n = 0; maxLines <= 0 || n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(1e6); // no width limit: lines break only at line feeds
        line.setPosition(QPointF(0, size.height()));
        size = QSizeF(qMax(size.width(), line.naturalTextWidth()), size.height() + line.height());
    }
    layout.endLayout();
    return size;
}

double Measure::heightOf(const QString& key, ui::TextRole role)
{
    const auto it = _cache.constFind(key);
    if (it != _cache.constEnd()) {
        return *it;
    }
    const double height = computeTextSize(QStringLiteral("X"), _fonts.value(role)).height();
    _cache.insert(key, height);
    return height;
}

double Measure::bodySmallHeight() { return heightOf(QStringLiteral("bodySmallHeight"), ui::TextRole::bodySmall); }

double Measure::bodyMediumHeight() { return heightOf(QStringLiteral("bodyMediumHeight"), ui::TextRole::bodyMedium); }

double Measure::titleSmallHeight() { return heightOf(QStringLiteral("titleSmallHeight"), ui::TextRole::titleSmall); }

double Measure::titleMediumHeight() { return heightOf(QStringLiteral("titleMediumHeight"), ui::TextRole::titleMedium); }

double Measure::labelSmallHeight() { return heightOf(QStringLiteral("labelSmallHeight"), ui::TextRole::labelSmall); }

} // namespace korvel::richtext
