/*
 * Painting helpers that each draw one shape with a painter or return a tinted pixmap or fitted
 * text. The shape helpers bracket their changes with save and restore, so the caller's pen, brush,
 * hints and clip come back unchanged. Transparent colours and empty sizes return before the
 * painter is touched.
 */
#include "ui/paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace korvel::ui {

// SourceIn keeps the alpha already in the pixmap and replaces only its colour, so antialiased
// edges stay soft. A null pixmap goes back as it is, since no painter can open on it.
QPixmap tintedIcon(const QIcon& icon, const QSize& size, const QColor& color, qreal devicePixelRatio, QIcon::Mode mode)
{
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio, mode);
    if (pixmap.isNull()) {
        return pixmap;
    }
    QPainter p(&pixmap);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pixmap.rect(), color);
    return pixmap;
}

void fillRounded(QPainter* painter, const QRectF& rect, double radius, const QColor& color)
{
    if (color.alpha() == 0 || rect.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

void strokeRounded(QPainter* painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    if (color.alpha() == 0 || rect.isEmpty() || width <= 0) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, width));
    painter->setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the width to keep the stroke inside
    // rect: radius 16 and width 2 give an inset of 1 and radius 15.
    const double half = width / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    const double r = std::max(0.0, radius - half);
    painter->drawRoundedRect(inner, r, r);
    painter->restore();
}

void strokeOutlineWithGap(QPainter* painter, const QRectF& box, double radius, double gapLeft, double gapWidth,
                          const QColor& color, double width)
{
    painter->save();
    // The gap is cut from the clip, not the path, so the corners keep their shape. The clip must
    // be set before strokeRounded, whose own save and restore leave it in force.
    if (gapWidth > 0) {
        QRegion clip(box.toAlignedRect());
        clip -= QRegion(QRectF(gapLeft, box.top() - 1, gapWidth, width + 2).toAlignedRect());
        painter->setClipRegion(clip);
    }
    strokeRounded(painter, box, radius, color, width);
    painter->restore();
}

void fillCircle(QPainter* painter, const QPointF& centre, double diameter, const QColor& color)
{
    if (color.alpha() == 0 || diameter <= 0) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(centre, diameter / 2, diameter / 2);
    painter->restore();
}

QString elideToFit(const QFontMetrics& metrics, const QString& text, int width, int flags)
{
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, width, flags);
}

} // namespace korvel::ui
