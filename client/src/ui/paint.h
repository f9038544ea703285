#pragma once

// Small painting helpers shared by the style and the custom controls.

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

namespace korvel::ui {

// The icon's pixmap with every opaque pixel in the colour (Material icons are one-colour shapes).
QPixmap tintedIcon(const QIcon& icon, const QSize& size, const QColor& color, qreal devicePixelRatio,
                   QIcon::Mode mode = QIcon::Normal);
// A rounded rectangle filled with the colour; nothing when the colour is transparent.
void fillRounded(QPainter* painter, const QRectF& rect, double radius, const QColor& color);
// Its outline of the width, drawn inside the rectangle; nothing when the colour is transparent.
void strokeRounded(QPainter* painter, const QRectF& rect, double radius, const QColor& color, double width);
// The outline of a field's box with a gap in its top edge, gapWidth wide from gapLeft, where the label sits on it;
// no gap when gapWidth is 0.
void strokeOutlineWithGap(QPainter* painter, const QRectF& box, double radius, double gapLeft, double gapWidth,
                          const QColor& color, double width);
// A circle of the diameter around the centre.
void fillCircle(QPainter* painter, const QPointF& centre, double diameter, const QColor& color);

// The text, or its elided form when it is wider than width. Qt's elidedText alone cuts a text that fits exactly
// once the font has letter spacing (the M3 type scale has), so check the width first.
QString elideToFit(const QFontMetrics& metrics, const QString& text, int width, int flags = 0);

} // namespace korvel::ui
