#pragma once

// A node or group name laid out for painting in lists and tab strips: the plain text in the given font and each
// emoji in the colour emoji font as one whole sequence, so keycaps and flags are not split into pieces (a font
// family list would pick the fallback per character).

#include <QFont>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;

namespace korvel::home {

class ProxyNameText {
public:
    ProxyNameText(const QString& text, const QFont& font);

    // The width of the text on one line.
    double naturalWidth() const;
    // The height of one line.
    double lineHeight() const;
    // Draws the text in rect, wrapped at most into maxLines lines (1: one line); text beyond the last line shown
    // ends in an ellipsis. horizontal: Qt::AlignLeft or Qt::AlignHCenter (for a text that fits on one line). The
    // lines are kept for the next draw at the same width, so a kept name is shaped once, not once a paint.
    void draw(QPainter& painter, const QRectF& rect, int maxLines, Qt::Alignment horizontal = Qt::AlignLeft) const;

    // The text as shaped (emoji without presentation selectors) and the font each part is set in, for tests.
    QString shaped() const { return _shaped; }
    const QString& text() const { return _text; }
    QFont emojiFont() const { return _emoji; }

private:
    void drawEmoji(QPainter& painter, int line, double x, double top) const;

    QString _text;
    QFont _font;
    QFont _emoji;
    QString _shaped;
    // The text as laid out: each emoji stands in as one no-break space as wide as the emoji, drawn on top.
    QString _laidText;
    // Index in _laidText and shaped sequence of each emoji.
    QList<QPair<int, QString>> _standIns;
    struct Laid;
    mutable std::shared_ptr<const Laid> _laid;
};

} // namespace korvel::home
