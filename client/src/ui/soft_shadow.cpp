/*
 * Builds a shadow from overlapping filled rounded shapes, painted from the largest to the
 * smallest, so the shade deepens inwards.
 */
#include "ui/soft_shadow.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvel::ui {

void paintSoftShadow(QPainter& painter, const QRectF& core, double radius, double inner, double outer, int rings,
                     double peak)
{
    // Dividing by this sum makes the ring alphas add up to peak: four rings weigh about 0.16,
    // 0.34, 0.34 and 0.16 of it.
    double total = 0;
    for (int k = 0; k < rings; ++k) {
        const double t = (k + 0.5) / rings;
        total += t * (1 - t);
    }
    for (int k = rings - 1; k >= 0; --k) {
        const double t = (k + 0.5) / rings;
        const double grow = inner + (outer - inner) * t;
        const double ringRadius = std::max(0.0, radius + grow);
        QPainterPath ring;
        ring.addRoundedRect(core.adjusted(-grow, -grow, grow, grow), ringRadius, ringRadius);
        painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, static_cast<float>(peak * t * (1 - t) / total)));
    }
}

} // namespace korvel::ui
