/*
 * Builds the easing curves as single Bézier segments from (0, 0) to (1, 1), given by their two
 * control points. A control point's y may leave 0 to 1, as in the two back curves, which makes the
 * value overshoot its range.
 */
#include "ui/motion.h"

#include "base/assert.h"

#include <QPointF>

namespace korvel::ui::curves {

QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

// Gives the curve that runs the same motion backwards: easeOut's (0, 0, 0.58, 1) becomes (0.42, 0,
// 1, 1). It handles linear or one segment, whose spline has three points.
QEasingCurve flipped(const QEasingCurve& curve)
{
    if (curve.type() == QEasingCurve::Linear) {
        return curve;
    }
    const QList<QPointF> points = curve.toCubicSpline();
    KORVEL_ASSERT(curve.type() == QEasingCurve::BezierSpline && points.size() == 3, return curve);
    // Mirroring through (0.5, 0.5) swaps the control points.
    return cubic(1 - points[1].x(), 1 - points[1].y(), 1 - points[0].x(), 1 - points[0].y());
}

QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }
QEasingCurve ease() { return cubic(0.25, 0.1, 0.25, 1); }
QEasingCurve easeOut() { return cubic(0, 0, 0.58, 1); }
QEasingCurve easeInOut() { return cubic(0.42, 0, 0.58, 1); }
QEasingCurve easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
QEasingCurve easeInBack() { return cubic(0.6, -0.28, 0.735, 0.045); }
QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1); }
QEasingCurve easeOutQuad() { return cubic(0.25, 0.46, 0.45, 0.94); }
QEasingCurve standard() { return cubic(0.4, 0, 0.2, 1); }
QEasingCurve decelerate() { return cubic(0, 0, 0.2, 1); }
QEasingCurve standardDecelerate() { return cubic(0, 0, 0, 1); }

} // namespace korvel::ui::curves
