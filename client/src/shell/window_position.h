#pragma once

// Where the window's top-left corner goes at start: the remembered position when it lies on a connected display's
// visible area, else centred on the display under the mouse pointer (the primary display when none is). A
// remembered 0, 0 counts as none.

#include "models/config.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <optional>

namespace korvel::shell {

struct DisplayInfo {
    // Absent when the display does not report them.
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    QSizeF size;
    std::optional<double> scaleFactor;
    bool primary = false;
};

// The rectangle from the visible position, as large as the visible size, or the size divided by the scale factor
// (1.0 when absent); none without a visible position.
std::optional<QRectF> visibleArea(const DisplayInfo& display);
// Left and top edges included, right and bottom excluded.
bool areaContains(const QRectF& area, QPointF point);

QPoint windowPosition(const WindowProps& props, const QList<DisplayInfo>& displays, QPoint cursor, QSize windowSize);

} // namespace korvel::shell
