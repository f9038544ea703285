#pragma once

#include <QRectF>

class QPainter;

namespace korvel::ui {

// A soft shade around a rounded shape: rings from the shape grown by inner (negative: shrunk) out to outer, each
// weighted by a bell so that the summed shade (peak alpha at most) thins out to nothing at the outer edge instead
// of stopping. core is the shape already moved by its drop; radius its corners' radius.
void paintSoftShadow(QPainter& painter, const QRectF& core, double radius, double inner, double outer, int rings,
                     double peak = 1.0);

} // namespace korvel::ui
