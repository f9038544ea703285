#pragma once

// What a window paints, call by call: QWidget::render on a device that draws nothing and keeps the texts and the
// pixmaps each widget hands its painter, in the window's coordinates. The picture shows the colours; the record
// says which text or icon lies where, in which pen, and how far it reaches.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <QWidget>

namespace korvel::gallery {

struct PaintedText {
    QString text;
    QFont font;
    QColor colour;                  // the pen's, its alpha times the painter's opacity; invalid for a gradient
    QRectF box;                     // the advance by ascent plus descent, in the window
    QRectF clip;                    // the painter's clip's bounds in the window; null without one
    QPointer<const QWidget> widget; // the widget whose paint drew it, when known (and still there)
};

struct PaintedPicture {
    QRectF target; // in the window
    QImage source; // the part of the pixmap drawn, at its own size
    QPointer<const QWidget> widget;
};

struct PaintRecord {
    QList<PaintedText> texts;
    QList<PaintedPicture> pictures;
};

// Paints window (and its children) once more, recording.
PaintRecord recordPainting(QWidget& window);

} // namespace korvel::gallery
