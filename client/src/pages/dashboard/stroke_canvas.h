#pragma once

// Thin antialiased rings and round-capped arcs composited (source over) into a transparent image, for strokes
// that move every frame. A pixel's coverage is how far its centre lies inside each edge of the stroke along the
// radius (a cap's, the area of its square inside the cap's edge); QPainter's strokes differ from it by a few
// levels and by its flattening of circles into chords.
// Written directly so that a frame makes no fill call that the raster engine would split across its thread pool
// (it does for fills of more than about 96 spans, and an antialiased ring has hundreds).

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace korvel::dashboard {

class StrokeCanvas {
public:
    // Clears the canvas to transparent at the given size in device pixels; the image is drawn at the ratio.
    void reset(const QSize& size, qreal pixelRatio = 1);
    // Starts the canvas as a copy of the pixels of source within rect (device pixels, inside the source), in its
    // format and at its ratio: strokes are then blended straight over what lies under them.
    void resetFrom(const QImage& source, const QRect& rect);
    // Strokes around centre leave out the pixels whose centres lie within radius of it: something opaque will be
    // drawn over them. Until the next reset().
    void setCovered(const QPointF& centre, double radius);
    const QImage& image() const { return _image; }
    // For a painter that draws under the strokes to come.
    QImage& image() { return _image; }
    // Gives the image's memory back; the next reset() makes a new one.
    void release() { _image = QImage(); }

    // Coordinates and widths in the canvas's pixels; (0, 0) is the top left corner of the top left pixel.
    void ring(const QPointF& centre, double radius, double width, const QColor& colour);
    // An arc of a circle with round caps; angles in degrees, clockwise on screen from three o'clock, as QPainter's
    // arcs with the signs turned.
    void arc(const QPointF& centre, double radius, double width, double startDegrees, double sweepDegrees,
             const QColor& colour);

private:
    // Blends coverage(x, y) (offsets of pixel centres from centre) over the pixels within bounds whose centres lie
    // between the circles of radius hole and reach around centre.
    template <class Coverage>
    void stroke(const QPointF& centre, double hole, double reach, const QRectF& bounds, const QColor& colour,
                Coverage&& coverage);

    QImage _image;
    QPointF _coveredCentre;
    double _coveredRadius = 0;
};

} // namespace korvel::dashboard
